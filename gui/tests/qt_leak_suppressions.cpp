// LeakSanitizer reads these suppressions when the tests run in a sanitizer
// build: Qt's offscreen platform never frees the screen objects it makes when
// the application starts, and on an X server its D-Bus connection keeps
// libdbus's buffers to the end. Only allocations made inside Qt's own
// libraries and libdbus are passed over; whatever this project's code
// allocates is still checked.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libdbus-1.so\n";
}
