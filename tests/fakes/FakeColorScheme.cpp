#include "tests/fakes/FakeColorScheme.h"

TFakeColorScheme::TFakeColorScheme(int Scheme) : Scheme(Scheme)
{
    ColorSchemePortal::Install(this);
}

TFakeColorScheme::~TFakeColorScheme()
{
    ColorSchemePortal::Install(nullptr);
}
