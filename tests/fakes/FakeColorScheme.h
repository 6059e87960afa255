#pragma once

#include "platform/ColorSchemePortal.h"

// Answers the colour-scheme question with a fixed value while it lives.
class TFakeColorScheme : public TColorSchemeReader
{
public:
    explicit TFakeColorScheme(int Scheme);
    ~TFakeColorScheme() override;
    TFakeColorScheme(const TFakeColorScheme&) = delete;
    TFakeColorScheme& operator=(const TFakeColorScheme&) = delete;

    int ColorScheme() override { return Scheme; }

    int Scheme;
};
