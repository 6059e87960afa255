#pragma once

// The desktop's light or dark preference, as the freedesktop desktop portal publishes it in the setting
// "color-scheme" of "org.freedesktop.appearance": 0 no preference, 1 prefer dark, 2 prefer light.
// Production code asks the static facade; a test installs a reader of its own for its duration.
class TColorSchemeReader
{
public:
    virtual ~TColorSchemeReader() = default;
    // The scheme value, or -1 when nobody answered.
    virtual int ColorScheme() = 0;
};

class ColorSchemePortal
{
public:
    static constexpr int NoAnswer = -1;
    static constexpr int PreferDark = 1;

    // The installed reader's answer, else the portal's over the session bus, or the bus that
    // QV_PORTAL_BUS_ADDRESS names (at most about one second).
    static int ColorScheme();
    // Reader replaces the portal until the returned reader is installed again; nullptr stands for the portal.
    // The caller keeps ownership.
    static TColorSchemeReader* Install(TColorSchemeReader* Reader);
};
