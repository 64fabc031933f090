/*
 * Opens the built VST3 module with RTLD_NOW, so any unresolved symbol fails the load, then checks
 * the three entry points a host looks up.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

TEST (ModuleLoad, Vst3ModuleResolvesEverySymbolAndExportsTheFactory)
{
    void* handle = dlopen (ZAZIROVIR_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);

    dlclose (handle);
}
