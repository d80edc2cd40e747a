#pragma once

// The QB3340 back end's internal load codes and the result each reaches its
// caller as.

#include "kova/runtime/result_codes.h"

namespace kova::qb3340_load {

enum LoadCode : int {
  kLoaded = 0,
  kInvalidParameters = 1,
  kNoMemory = 2,
  kModelLoading = 3,
  kInvalidModel = 4,
  kBoardInit = 5,
  kLoadBoard = 6,
  kSyncBoard = 7,
  kBoardMemory = 8,
  kCreateNet = 9,
  kWriteNet = 10,
  kReadData = 11,
  kModelTooBig = 12,
};

// A code without a result of its own (kInvalidParameters among them) is an
// unknown error.
constexpr KOVA_QB3340_RESULT LoadResult(int code) {
  switch (code) {
    case kLoaded: return KOVA_QB3340_OK;
    case kNoMemory: return KOVA_QB3340_MEMORY_ALLOCATION_ERROR;
    case kModelLoading: return KOVA_QB3340_MODEL_LOADING_ERROR;
    case kInvalidModel: return KOVA_QB3340_INVALID_MODEL;
    case kBoardInit: return KOVA_QB3340_BOARD_RESET_ERROR;
    case kLoadBoard: return KOVA_QB3340_FILE_LOADING_ERROR;
    case kSyncBoard: return KOVA_QB3340_BOARD_SYNC_ERROR;
    case kBoardMemory: return KOVA_QB3340_BOARD_MEMORY_ALLOCATION_ERROR;
    case kCreateNet: return KOVA_QB3340_NN_CREATION_ERROR;
    case kWriteNet: return KOVA_QB3340_NN_LOADING_ERROR;
    case kReadData: return KOVA_QB3340_NN_INFO_RETRIEVAL_ERROR;
    case kModelTooBig: return KOVA_QB3340_MODEL_IS_TOO_BIG;
    default: return KOVA_QB3340_UNKNOWN_ERROR;
  }
}

}  // namespace kova::qb3340_load
