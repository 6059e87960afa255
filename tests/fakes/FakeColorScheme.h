#pragma once

#include "platform/ColorSchemePortal.h"
#include "tests/fakes/ScopedInstall.h"

// Answers the colour-scheme question with a fixed value while it lives.
class TFakeColorScheme : public TColorSchemeReader
{
public:
    explicit TFakeColorScheme(int AScheme) : Scheme(AScheme) {}

    int ColorScheme() override { return Scheme; }

    int Scheme;

private:
    TScopedInstall<ColorSchemePortal> FInstall{this};
};
