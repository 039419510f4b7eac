#include "platform/FontWarmup.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>

#include "platform/CurrentThread.h"

namespace dln7w {

namespace {

// fontconfig's FcInit: reads the configuration and the font caches once for the process.
using FcInitFunction = int (*)();

}  // namespace

// fontconfig is read through the copy the toolkit loaded, found without loading anything: a
// program that does not use it has nothing read ahead. Reading its files takes a few
// milliseconds, as long as the rest of the window's fonts together.
struct FontWarmup::Impl {
    std::thread reader;
};

FontWarmup::FontWarmup() : impl_(std::make_unique<Impl>()) {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    const auto init = reinterpret_cast<FcInitFunction>(dlsym(library, "FcInit"));
    if (init == nullptr) {
        dlclose(library);
        return;
    }
    try {
        impl_->reader = std::thread([library, init] {
            NameCurrentThread("dln7w-fonts");
            init();
            dlclose(library);
        });
    } catch (const std::system_error&) {
        dlclose(library);  // read on first use instead
    }
}

FontWarmup::~FontWarmup() {
    Wait();
}

void FontWarmup::Wait() {
    if (impl_->reader.joinable())
        impl_->reader.join();
}

}  // namespace dln7w
