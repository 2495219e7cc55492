#pragma once

#include <QMetaType>
#include <QVariant>

namespace corvana::host {

// An integer as the standard codec carries one (a double or a text is not).
[[nodiscard]] inline bool isIntegerArgument(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace corvana::host
