// A host start that takes the single-instance lock and runs until it is
// killed, as a host that crashes: SingleInstanceTest starts it.
#include "host/shell/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    corvana::host::SingleInstance instance(args.at(1), args.at(2));
    const bool primary = instance.claimOrForward({}) == corvana::host::SingleInstance::Role::primary;
    std::fputs(primary ? "primary\n" : "not primary\n", stdout);
    std::fflush(stdout);
    return primary ? QCoreApplication::exec() : 1;
}
