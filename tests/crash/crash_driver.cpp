// Runs one writer of the program without its window, for the crash-point test: the transfer
// window's ">>" (every row of another file's table copied into the records).
//   crash_driver transfer-all DATA_DIR OTHER_FILE TABLE
#include "core/store/DataFolder.h"
#include "core/transfer/Transfer.h"
#include "core/transfer/TransferState.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 4 || args[0] != QLatin1String("transfer-all")) {
    std::fputs("usage: crash_driver transfer-all DATA_DIR OTHER_FILE TABLE\n", stderr);
    return 2;
  }
  DataFolder::setPath(args[1]);
  QString error, notice;
  if (!DataFolder::ensure(&error, &notice)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  TransferStateRecord state{QStringLiteral("import"), QStringLiteral("open"), args[2], args[3]};
  Transfer::Side source, target;
  if (!Transfer::OpenForImport(state, &source, &target, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  const Transfer::Outcome out = Transfer::CopyAllRows(source, target);
  std::printf("%d\n", out.done);
  if (!out.ok) std::fprintf(stderr, "%s\n", out.error.toUtf8().constData());
  return out.ok ? 0 : 1;
}
