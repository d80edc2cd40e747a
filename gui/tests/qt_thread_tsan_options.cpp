// ThreadSanitizer reads these options when the tests run in its build. On an
// X server Qt starts a thread of its own (the D-Bus connection behind
// accessibility and the desktop's menus) and hands it memory through its
// locks, which the sanitizer cannot see: Qt is not built for it. Memory
// calls made inside uninstrumented libraries are therefore not checked;
// whatever this project's code reads and writes still is.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
