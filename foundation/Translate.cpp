#include "foundation/Translate.h"

#include "foundation/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <clocale>
#include <cstring>
#include <libintl.h>

// gettext caches its lookups; raising this counter is the documented way to make it look again after
// LANGUAGE changed.
extern "C" int _nl_msg_cat_cntr;

namespace {

QStringList& Domains()
{
    static QStringList domains;
    return domains;
}

struct TBoundDomains
{
    QMutex Lock;
    QSet<QString> Names;
};

TBoundDomains& BoundDomains()
{
    static TBoundDomains bound;
    return bound;
}

// Shared dialogs translate in domains of their own that no program adds, so binding happens on first use.
void BindTextDomain(const QString& Domain)
{
    TBoundDomains& bound = BoundDomains();
    QMutexLocker locker(&bound.Lock);
    if (bound.Names.contains(Domain))
        return;
    const QByteArray name = Domain.toUtf8();
    bindtextdomain(name.constData(), QFile::encodeName(LocaleDir()).constData());
    bind_textdomain_codeset(name.constData(), "UTF-8");
    bound.Names.insert(Domain);
}

} // namespace

QString Tr(const char* text)
{
    if (!text || !*text)
        return QString();
    // Read only: a non-const walk over the list would detach it, a write that races with other threads translating.
    for (const QString& domain : std::as_const(Domains())) {
        const char* translated = dgettext(domain.toUtf8().constData(), text);
        if (translated != text)
            return QString::fromUtf8(translated);
    }
    return QString::fromUtf8(text);
}

QString TrDomain(const char* domain, const char* text)
{
    if (!text || !*text)
        return QString();
    BindTextDomain(QString::fromUtf8(domain));
    return QString::fromUtf8(dgettext(domain, text));
}

QString TrD(const char* text)
{
    return TrDomain(DialogsTextDomain, text);
}

void AddTextDomain(const QString& domain)
{
    BindTextDomain(domain);
    if (!Domains().contains(domain))
        Domains().append(domain);
}

QStringList TextDomains()
{
    return Domains();
}

void ClearTextDomains()
{
    Domains().clear();
}

QString LocaleDir()
{
    // The build defines the build tree's and the installation's locale folders.
    const QStringList candidates{QDir::cleanPath(ProgramDir() + QStringLiteral("../share/locale")),
                                 QStringLiteral(QV_BUILD_LOCALE_DIR)};
    for (const QString& dir : candidates)
        if (QFileInfo(dir).isDir())
            return dir;
    return QStringLiteral(QV_INSTALL_LOCALE_DIR);
}

bool IsLanguageCode(const QString& Code)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    return Code.size() == 2 && isLetter(Code[0]) && isLetter(Code[1]);
}

void UseLanguage(const QString& Code)
{
    // "C" in LANGUAGE stops gettext's search before any catalogue.
    qputenv("LANGUAGE", IsLanguageCode(Code) ? Code.toLower().toLatin1() : QByteArrayLiteral("C"));
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    {
        TBoundDomains& bound = BoundDomains();
        QMutexLocker locker(&bound.Lock);
        bound.Names.clear();
    }
    for (const QString& domain : Domains())
        BindTextDomain(domain);
    ++_nl_msg_cat_cntr;
}
