/*
 * Registers the object with ColorSchemePortal on construction and clears it on destruction.
 */
#include "tests/fakes/FakeColorScheme.h"

TFakeColorScheme::TFakeColorScheme(int AScheme) : Scheme(AScheme)
{
    ColorSchemePortal::Install(this);
}

TFakeColorScheme::~TFakeColorScheme()
{
    ColorSchemePortal::Install(nullptr);
}
