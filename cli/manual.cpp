// hart-cli-manual: writes hart-cli's manual page with the catalogue's commands listed from the
// catalogue itself (the build runs it; it is not installed).
// Usage: hart-cli-manual IN OUT; the line `.\" catalogue-commands` of IN becomes the list.
#include "cli/plan.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hart-cli-manual IN OUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "hart-cli-manual: cannot read %s\n", argv[1]);
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    const QString marker = QStringLiteral(".\\\" catalogue-commands\n");
    if (!page.contains(marker)) {
        std::fprintf(stderr, "hart-cli-manual: %s has no catalogue marker\n", argv[1]);
        return 1;
    }
    page.replace(marker, cli::CatalogueManual());
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
        std::fprintf(stderr, "hart-cli-manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
