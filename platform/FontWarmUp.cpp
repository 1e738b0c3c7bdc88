#include "FontWarmUp.h"

#include <dlfcn.h>
#include <thread>

void StartFontWarmUp()
{
    // fontconfig is thread-safe; Qt finds its configuration loaded when it
    // first asks. Looked up by name, so that nothing here depends on its headers.
    std::thread([] {
        void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return;
        using FcInitFunction = int (*)();
        if (auto init = reinterpret_cast<FcInitFunction>(dlsym(library, "FcInit")))
            init();
    }).detach();
}
