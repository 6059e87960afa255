#pragma once

// Short string lists for tests: L({"a", "b"}), also L({}) where a table needs an empty list.

#include <QStringList>
#include <initializer_list>

inline QStringList L(std::initializer_list<const char*> Items)
{
    QStringList list;
    for (const char* item : Items)
        list.append(QString::fromUtf8(item));
    return list;
}
