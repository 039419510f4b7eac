// Debian's Qt libraries are not built with ThreadSanitizer: their own locking is invisible to it,
// so it reports races between Qt's internal threads and inside Qt's event queue. Accesses made
// inside those libraries are left out; our code's accesses and every lock it takes are still
// checked. Only read by a ThreadSanitizer build; options given in TSAN_OPTIONS come on top.
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
