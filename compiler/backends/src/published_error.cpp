/*
 * Stores a pointer to the failing family's error text, not a copy; empty until first published.
 */
#include "published_error.h"

namespace kova {
namespace {

const std::string* published = nullptr;

}  // namespace

void PublishError(const std::string& family_text) { published = &family_text; }

const char* PublishedError() { return published == nullptr ? "" : published->c_str(); }

}  // namespace kova
