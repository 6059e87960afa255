#pragma once

// Installs a test's own instance in one of the suite's static facades for as long as this object lives, then
// puts back whatever was installed before, so that fakes nest and no test leaves its instance behind.
//
// Every facade with a test seam (Clock, MountTable, ColorSchemePortal, MessageBox, PortableDevices) offers it in
// one shape: `static Interface* Install(Interface* Instance)` puts Instance in place and returns the one it
// replaces; nullptr stands for the real one. The caller keeps ownership. Tests install only through this class.

#include <type_traits>

template <typename Facade> class TScopedInstall
{
public:
    using Interface = std::remove_pointer_t<decltype(Facade::Install(nullptr))>;

    explicit TScopedInstall(Interface* Instance) : FPrevious(Facade::Install(Instance)) {}
    ~TScopedInstall() { Facade::Install(FPrevious); }
    TScopedInstall(const TScopedInstall&) = delete;
    TScopedInstall& operator=(const TScopedInstall&) = delete;

private:
    Interface* FPrevious;
};
