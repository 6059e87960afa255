#pragma once

#include <QString>
#include <QStringList>

// Run-time translation of the suite's resource strings through GNU gettext. A text is looked up in the
// program's text domains in the order they were added; the first domain with a translation wins, and an
// untranslated text comes back as it is.

QString Tr(const char* text);

// Translation in one named domain only (the shared dialogs use "dialogs").
QString TrDomain(const char* domain, const char* text);

// Marks a text for extraction without translating it where it is defined.
#define QV_TR_NOOP(text) text

void AddTextDomain(const QString& domain);
QStringList TextDomains();
void ClearTextDomains();
