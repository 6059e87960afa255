/*
 * Finds the windows a task bar would show by asking the X server for the window manager's client
 * list and filtering it by window properties. Each public call opens a TXDisplay of its own, which
 * closes its connection on return, while the table of library functions is bound once and shared
 * by all of them. A missing library, display or root window ends in IsOpen being false, and that
 * has to be checked before any query, because the query methods use the connection unchecked.
 * Failed property requests come back as empty values, so a window that closes midway does no harm
 * to the listing.
 */
#include "platform/AppWindows.h"

#include <QByteArray>
#include <QHash>

#include <cstdlib>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

// The few X client calls this needs, bound from libxcb at run time. Only the declarations of its headers
// are used; the library itself is optional.
struct TXcb
{
    decltype(&xcb_connect) Connect = nullptr;
    decltype(&xcb_connection_has_error) HasError = nullptr;
    decltype(&xcb_disconnect) Disconnect = nullptr;
    decltype(&xcb_get_setup) GetSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) RootsIterator = nullptr;
    decltype(&xcb_screen_next) ScreenNext = nullptr;
    decltype(&xcb_intern_atom) InternAtom = nullptr;
    decltype(&xcb_intern_atom_reply) InternAtomReply = nullptr;
    decltype(&xcb_get_property) GetProperty = nullptr;
    decltype(&xcb_get_property_reply) GetPropertyReply = nullptr;
    decltype(&xcb_get_property_value) PropertyValue = nullptr;
    decltype(&xcb_get_property_value_length) PropertyValueLength = nullptr;
    // True only when all twelve functions were found; otherwise some pointers may be null and none
    // may be called.
    bool Loaded = false;

    static const TXcb& Instance()
    {
        // Initialised once, even with several threads; a failed load is remembered too and not
        // tried again.
        static const TXcb xcb = Load();
        return xcb;
    }

private:
    // F is deduced from the member passed in, so the cast takes its signature from the xcb header;
    // Name must be that same function.
    template <typename F> static bool Bind(void* Lib, F& Fn, const char* Name)
    {
        Fn = reinterpret_cast<F>(dlsym(Lib, Name));
        return Fn != nullptr;
    }

    static TXcb Load()
    {
        TXcb x;
        void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!lib)
            return x;
        // The chain stops at the first missing symbol and leaves the later pointers null.
        x.Loaded =
            Bind(lib, x.Connect, "xcb_connect") && Bind(lib, x.HasError, "xcb_connection_has_error") &&
            Bind(lib, x.Disconnect, "xcb_disconnect") && Bind(lib, x.GetSetup, "xcb_get_setup") &&
            Bind(lib, x.RootsIterator, "xcb_setup_roots_iterator") && Bind(lib, x.ScreenNext, "xcb_screen_next") &&
            Bind(lib, x.InternAtom, "xcb_intern_atom") && Bind(lib, x.InternAtomReply, "xcb_intern_atom_reply") &&
            Bind(lib, x.GetProperty, "xcb_get_property") && Bind(lib, x.GetPropertyReply, "xcb_get_property_reply") &&
            Bind(lib, x.PropertyValue, "xcb_get_property_value") &&
            Bind(lib, x.PropertyValueLength, "xcb_get_property_value_length");
        // The library stays loaded for the rest of the run: its functions are kept here.
        return x;
    }
};

// One connection to the X display named by DISPLAY, with the root window of its default screen.
class TXDisplay
{
public:
    TXDisplay() : FXcb(TXcb::Instance())
    {
        if (!FXcb.Loaded || qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        int screenNumber = 0;
        FConn = FXcb.Connect(nullptr, &screenNumber);
        // xcb_connect returns an object even when it fails, so the error is asked for separately.
        // FConn stays set, since a failed connection must be released by the destructor as well.
        if (FXcb.HasError(FConn))
            return;
        xcb_screen_iterator_t it = FXcb.RootsIterator(FXcb.GetSetup(FConn));
        // The screen number comes from the display name: ":0.1" gives 1 and advances the iterator
        // once. If the screens run out first, FRoot stays 0.
        for (int i = 0; i < screenNumber && it.rem > 0; ++i)
            FXcb.ScreenNext(&it);
        if (it.rem > 0)
            FRoot = it.data->root;
    }
    ~TXDisplay()
    {
        if (FConn)
            FXcb.Disconnect(FConn);
    }
    // A copy would disconnect the same connection a second time.
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    bool IsOpen() const { return FRoot != 0; }
    xcb_window_t Root() const { return FRoot; }

    // Each new name costs a round trip to the server, so answers are cached for the life of this
    // connection, including XCB_ATOM_NONE for unknown names.
    xcb_atom_t Atom(const char* Name)
    {
        auto found = FAtoms.constFind(Name);
        if (found != FAtoms.cend())
            return found.value();
        // The 1 in the request means "only if it exists": a name no client has registered yields
        // XCB_ATOM_NONE instead of being created.
        xcb_atom_t atom = XCB_ATOM_NONE;
        xcb_intern_atom_reply_t* reply =
            FXcb.InternAtomReply(FConn, FXcb.InternAtom(FConn, 1, static_cast<uint16_t>(qstrlen(Name)), Name), nullptr);
        if (reply) {
            atom = reply->atom;
            std::free(reply);
        }
        FAtoms.insert(Name, atom);
        return atom;
    }

    // The raw value of a property of Window, or an empty array (also when it is of another type).
    QByteArray Property(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type, uint8_t* Format = nullptr)
    {
        if (Property == XCB_ATOM_NONE)
            return {};
        // Long lengths count 32-bit units; this is far more than any list or title needs.
        xcb_get_property_reply_t* reply =
            FXcb.GetPropertyReply(FConn, FXcb.GetProperty(FConn, 0, Window, Property, Type, 0, 1u << 20), nullptr);
        // No error pointer is passed, so a failure, such as a window that is already gone, shows
        // only as a null reply.
        if (!reply)
            return {};
        QByteArray value;
        if (reply->type == Type || Type == XCB_GET_PROPERTY_TYPE_ANY) {
            // Copies the bytes, because the value lies inside the reply that is freed below.
            value = QByteArray(static_cast<const char*>(FXcb.PropertyValue(reply)), FXcb.PropertyValueLength(reply));
            if (Format)
                *Format = reply->format;
        }
        std::free(reply);
        return value;
    }

    QList<uint32_t> Cardinals(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type)
    {
        uint8_t format = 0;
        const QByteArray raw = this->Property(Window, Property, Type, &format);
        QList<uint32_t> values;
        // Format stays 0 when the property is missing or of another type, so this also covers
        // those cases. A 12-byte value of format 32 gives three numbers.
        if (format != 32)
            return values;
        const auto* data = reinterpret_cast<const uint32_t*>(raw.constData());
        for (qsizetype i = 0; i < raw.size() / 4; ++i)
            values.append(data[i]);
        return values;
    }

    QString Title(xcb_window_t Window)
    {
        const QByteArray utf8 = Property(Window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
        // Clients that set no EWMH name still carry the old Latin-1 title.
        return QString::fromLatin1(Property(Window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
    }

    QList<uint32_t> ClientList() { return Cardinals(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW); }

    bool IsAppWindow(xcb_window_t Window)
    {
        const QList<uint32_t> owner = Cardinals(Window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        // An owner of 0 or the root window names no particular window, so such a window still
        // counts as unowned.
        if (!owner.isEmpty() && owner.first() != 0 && owner.first() != FRoot)
            return false;
        if (Cardinals(Window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(Atom("_NET_WM_STATE_SKIP_TASKBAR")))
            return false;
        // A window that names no type is accepted as a normal one.
        const QList<uint32_t> types = Cardinals(Window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
        // The first type the window names is the one it is shown as.
        return types.isEmpty() || types.first() == Atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
               types.first() == Atom("_NET_WM_WINDOW_TYPE_DIALOG");
    }

private:
    const TXcb& FXcb;
    xcb_connection_t* FConn = nullptr;
    xcb_window_t FRoot = 0;
    QHash<QByteArray, xcb_atom_t> FAtoms;
};

} // namespace

namespace AppWindows {

bool List(QList<TAppWindow>& Windows)
{
    Windows.clear();
    TXDisplay display;
    if (!display.IsOpen())
        return false;
    const QList<uint32_t> clients = display.ClientList();
    // An empty client list is reported as failure, unlike a list whose windows are all filtered
    // out, which returns true.
    if (clients.isEmpty())
        return false;
    for (uint32_t window : clients) {
        if (!display.IsAppWindow(window))
            continue;
        const QString title = display.Title(window).left(MaxAppWindowTitle);
        // Also drops a window closed since the list was read: its missing properties pass
        // IsAppWindow, but its title is empty.
        if (title.isEmpty())
            continue;
        const QList<uint32_t> pid = display.Cardinals(window, display.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        Windows.append({window, pid.isEmpty() ? 0 : static_cast<qint64>(pid.first()), title});
    }
    return true;
}

bool IsAppWindow(TWindowHandle Window)
{
    TXDisplay display;
    // Membership is tested first, so a handle that is not managed is never queried. The title
    // plays no part here, so a window that List skips can still be accepted.
    return display.IsOpen() && display.ClientList().contains(Window) && display.IsAppWindow(Window);
}

} // namespace AppWindows
