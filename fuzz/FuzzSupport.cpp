#include "FuzzSupport.h"
#include "core/store/DataFolder.h"

#include <QCoreApplication>
#include <QFile>

namespace FuzzSupport {

void startQt() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

const DataSetFiles::SourceFiles& shippedFiles() {
  static const DataSetFiles::SourceFiles files = [] {
    DataSetFiles::SourceFiles f;
    for (const QString& name : DataSetFiles::fileNames()) {
      QFile file((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + name);
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the shipped file %s is missing\n", qPrintable(name));
        std::abort();
      }
      f.insert(name, file.readAll());
    }
    return f;
  }();
  return files;
}

}  // namespace FuzzSupport
