// XLSX through libxlsxwriter and SPSS .sav through ReadStat, both from ExportTable's typed values. Each
// file is written in full before it replaces the target, so a failed export leaves the old file.
#include "core/records/ResearchExport.h"

#include "core/base/FactorOrder.h"
#include "core/base/Log.h"
#include "core/base/WholeFile.h"
#include "core/records/CsvExport.h"
#include "core/records/ExportTable.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <readstat.h>
#include <xlsxwriter.h>

namespace ResearchExport {
namespace {
using ExportTable::Column;
using ExportTable::Kind;

QString cannotWrite(const QString& path) { return QStringLiteral("无法写入文件 %1。").arg(path); }

// Copies a finished file over the target as a whole file: the target is the old file or the new one.
bool replaceWith(const QString& finished, const QString& path, QString* error) {
  QFile in(finished);
  if (!in.open(QIODevice::ReadOnly)) {
    *error = cannotWrite(path);
    return false;
  }
  WholeFile out(path);
  if (!out.create(error)) return false;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty()) {
      *error = cannotWrite(path);
      return false;
    }
    if (out.write(chunk) != chunk.size()) break;  // commit() says why
  }
  return out.commit(error);
}

// ---- XLSX

constexpr int kMaxSheetRows = 1048576;

bool writeSheetText(lxw_worksheet* sheet, int row, int col, const QString& text, lxw_format* format = nullptr) {
  if (text.isEmpty()) return true;
  return worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format) ==
         LXW_NO_ERROR;
}

bool writeCell(lxw_worksheet* sheet, int row, int col, const QVariant& v, lxw_format* dateFormat) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
      return worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), v.toDouble(), nullptr) == LXW_NO_ERROR;
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      // Excel counts days from 1900; an earlier date stays a text.
      if (d < QDate(1900, 1, 1)) return writeSheetText(sheet, row, col, d.toString(Qt::ISODate));
      lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
      return worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(col), &when, dateFormat) == LXW_NO_ERROR;
    }
    default:
      return writeSheetText(sheet, row, col, v.toString());
  }
}

bool writeNotesSheet(lxw_workbook* book, const ExportTable::Reader& table, int rows, lxw_format* bold,
                     lxw_format* dateTime) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, "说明");
  if (!sheet) return false;
  worksheet_set_column(sheet, 0, 0, 14, nullptr);
  worksheet_set_column(sheet, 1, 5, 12, nullptr);
  int r = 0;
  bool ok = true;
  auto line = [&](const QString& name, const QString& value) {
    ok = ok && writeSheetText(sheet, r, 0, name, bold) && writeSheetText(sheet, r, 1, value);
    ++r;
  };
  line(QStringLiteral("数据集"), ExportTable::dataSetName());
  line(QStringLiteral("常模"), ExportTable::normsText());
  line(QStringLiteral("记录数"), {});
  ok = ok && worksheet_write_number(sheet, lxw_row_t(r - 1), 1, rows, nullptr) == LXW_NO_ERROR;
  line(QStringLiteral("导出时间"), {});
  {
    const QDateTime now = QDateTime::currentDateTime();
    lxw_datetime when{now.date().year(), now.date().month(),  now.date().day(),
                      now.time().hour(), now.time().minute(), double(now.time().second())};
    ok = ok && worksheet_write_datetime(sheet, lxw_row_t(r - 1), 1, &when, dateTime) == LXW_NO_ERROR;
  }
  ++r;
  const QStringList head{QStringLiteral("因子"),       QStringLiteral("常模"),     QStringLiteral("女性均数"),
                         QStringLiteral("女性标准差"), QStringLiteral("男性均数"), QStringLiteral("男性标准差")};
  for (int c = 0; c < head.size(); ++c) ok = ok && writeSheetText(sheet, r, c, head[c], bold);
  ++r;
  const CurrentTestRecord& n = table.norms();
  const QStringList factors = FactorOrder::typeStrings();
  for (const auto& [label, norms] : {std::pair{QStringLiteral("美国常模 (Tfen)"), &n.norm_us},
                                     std::pair{QStringLiteral("中国常模 (chTfen)"), &n.norm_cn}}) {
    for (int k = 0; k < FactorOrder::kFactors; ++k) {
      const NormRow& row = (*norms)[k];
      ok = ok && writeSheetText(sheet, r, 0, factors[k]) && writeSheetText(sheet, r, 1, label);
      const float values[] = {row.m_female, row.sd_female, row.m_male, row.sd_male};
      for (int c = 0; c < 4; ++c)
        // Norms are kept in single precision: write the value as it reads (5.7, not 5.69999981).
        ok = ok && worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(2 + c),
                                          QString::number(values[c], 'g', 7).toDouble(), nullptr) == LXW_NO_ERROR;
      ++r;
    }
  }
  return ok;
}
}  // namespace

bool writeXlsx(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
               bool pseudonymise) {
  *rows = 0;
  ExportTable::Reader table;
  if (!table.open(select, bindings, error, pseudonymise)) return false;
  QTemporaryDir work;
  if (!work.isValid()) {
    *error = QStringLiteral("无法建立临时文件夹。");
    return false;
  }
  const QByteArray built = QFile::encodeName(work.filePath(QStringLiteral("out.xlsx")));
  const QByteArray tmp = QFile::encodeName(work.path());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  options.tmpdir = const_cast<char*>(tmp.constData());
  lxw_workbook* book = workbook_new_opt(built.constData(), &options);
  if (!book) {
    *error = cannotWrite(path);
    return false;
  }
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "yyyy-mm-dd");
  lxw_format* dateTime = workbook_add_format(book);
  format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
  lxw_worksheet* sheet = workbook_add_worksheet(book, "记录");
  bool ok = sheet != nullptr;
  const QList<Column>& cols = table.columns();
  for (int c = 0; ok && c < cols.size(); ++c) {
    const Column& col = cols[c];
    const double width = col.kind == Kind::Date ? 12 : col.kind == Kind::Text ? 14 : 9;
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    ok = writeSheetText(sheet, 0, c, col.title, bold);
  }
  if (ok) worksheet_freeze_panes(sheet, 1, 0);
  QString fault;
  while (ok && table.next(&fault)) {
    if (*rows + 1 >= kMaxSheetRows) {
      fault = QStringLiteral("记录超过 %1 条，一个 XLSX 工作表放不下；请按条件分批导出。").arg(kMaxSheetRows - 1);
      break;
    }
    ++*rows;
    for (int c = 0; ok && c < cols.size(); ++c) ok = writeCell(sheet, *rows, c, table.typed(c), dateFormat);
  }
  ok = ok && fault.isEmpty() && writeNotesSheet(book, table, *rows, bold, dateTime);
  const lxw_error closed = workbook_close(book);  // also frees the workbook
  if (closed != LXW_NO_ERROR) qCWarning(lcCore) << "xlsx workbook not finished:" << lxw_strerror(closed);
  if (!fault.isEmpty() || !ok || closed != LXW_NO_ERROR) {
    *error = !fault.isEmpty() ? fault : cannotWrite(path);
    *rows = 0;
    return false;
  }
  if (!replaceWith(QFile::decodeName(built), path, error)) {
    *rows = 0;
    return false;
  }
  return true;
}

// ---- SAV

namespace {
// SPSS keeps dates as seconds since the start of the Gregorian calendar.
double spssDate(const QDate& d) { return double(QDate(1582, 10, 14).daysTo(d)) * 86400.0; }

ssize_t toSaveFile(const void* data, size_t len, void* ctx) {
  auto* file = static_cast<WholeFile*>(ctx);
  return ssize_t(file->write(static_cast<const char*>(data), qint64(len)));
}

struct Writer {
  readstat_writer_t* w = readstat_writer_init();
  ~Writer() { readstat_writer_free(w); }
};

double sexCode(const QString& sex) {
  if (sex == QStringLiteral("男")) return 1;
  if (sex == QStringLiteral("女")) return 2;
  return 9;
}
}  // namespace

bool writeSav(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
              bool pseudonymise) {
  *rows = 0;
  ExportTable::Reader table;
  if (!table.open(select, bindings, error, pseudonymise)) return false;
  const QList<Column>& cols = table.columns();
  // A first pass counts the rows and finds the widest text of each column: the file's header needs both.
  // A column whose stored values are not all of its kind is written as text.
  QList<qsizetype> widths(cols.size(), 1);
  QList<bool> asText(cols.size(), false);
  long count = 0;
  QString fault;
  while (table.next(&fault)) {
    ++count;
    for (int c = 0; c < cols.size(); ++c) {
      const QVariant v = table.typed(c);
      if (v.isNull()) continue;
      const bool stray = cols[c].kind != Kind::Text && !cols[c].sex && v.typeId() == QMetaType::QString;
      if (stray) asText[c] = true;
      if (stray || cols[c].kind == Kind::Text || v.typeId() == QMetaType::QDate)
        widths[c] = std::max(widths[c], v.toString().toUtf8().size());
    }
  }
  if (!fault.isEmpty()) {
    *error = fault;
    return false;
  }
  if (!table.rewind(error)) return false;

  Writer writer;
  readstat_set_data_writer(writer.w, toSaveFile);
  readstat_writer_set_file_label(writer.w, "MMPI-399 records");
  readstat_writer_set_compression(writer.w, READSTAT_COMPRESS_ROWS);  // SPSS's own bytecode compression
  readstat_label_set_t* sexLabels = readstat_add_label_set(writer.w, READSTAT_TYPE_DOUBLE, "sexlabels");
  readstat_label_double_value(sexLabels, 1, "男");
  readstat_label_double_value(sexLabels, 2, "女");
  readstat_label_double_value(sexLabels, 9, "其他");
  QList<readstat_variable_t*> vars;
  for (int c = 0; c < cols.size(); ++c) {
    const Column& col = cols[c];
    const QByteArray key = col.key.toLatin1();
    const bool text = !col.sex && (col.kind == Kind::Text || asText[c]);
    readstat_variable_t* v = readstat_add_variable(
        writer.w, key.constData(), text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE, text ? size_t(widths[c]) : 0);
    readstat_variable_set_label(v, (col.label.isEmpty() ? col.title : col.label).toUtf8().constData());
    if (col.sex) {
      readstat_variable_set_format(v, "F1.0");  // the codes 1, 2 and 9
      readstat_variable_set_label_set(v, sexLabels);
      readstat_variable_add_missing_double_value(v, 9);
      readstat_variable_set_measure(v, READSTAT_MEASURE_NOMINAL);
    } else if (text) {
      readstat_variable_set_measure(v, READSTAT_MEASURE_NOMINAL);
    } else if (col.kind == Kind::Date) {
      readstat_variable_set_format(v, "SDATE10");
      readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
    } else {
      readstat_variable_set_format(v, col.kind == Kind::Integer ? "F8.0" : "F8.2");
      readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
    }
    vars << v;
  }
  WholeFile file(path);
  if (!file.create(error)) return false;
  readstat_error_t rc = readstat_begin_writing_sav(writer.w, &file, count);
  long written = 0;
  while (rc == READSTAT_OK && table.next(&fault)) {
    if (++written > count) break;
    rc = readstat_begin_row(writer.w);
    for (int c = 0; rc == READSTAT_OK && c < cols.size(); ++c) {
      const QVariant v = table.typed(c);
      readstat_variable_t* var = vars[c];
      if (v.isNull()) {
        rc = readstat_insert_missing_value(writer.w, var);
      } else if (cols[c].sex) {
        rc = readstat_insert_double_value(writer.w, var, sexCode(v.toString()));
      } else if (readstat_variable_get_type(var) == READSTAT_TYPE_STRING) {
        const QVariant shown = v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v;
        rc = readstat_insert_string_value(writer.w, var, shown.toString().toUtf8().constData());
      } else if (v.typeId() == QMetaType::QDate) {
        rc = readstat_insert_double_value(writer.w, var, spssDate(v.toDate()));
      } else {
        rc = readstat_insert_double_value(writer.w, var, v.toDouble());
      }
    }
    if (rc == READSTAT_OK) rc = readstat_end_row(writer.w);
  }
  if (rc == READSTAT_OK && fault.isEmpty() && written == count) rc = readstat_end_writing(writer.w);
  if (rc != READSTAT_OK || !fault.isEmpty() || written != count || file.failed()) {
    file.cancel();
    if (file.failed())
      *error = file.errorString();
    else if (!fault.isEmpty())
      *error = fault;
    else if (written != count)
      *error = QStringLiteral("导出期间记录有变动，请重新导出。");
    else
      *error = QStringLiteral("SPSS 文件写入失败：%1").arg(QString::fromUtf8(readstat_error_message(rc)));
    if (rc != READSTAT_OK) qCWarning(lcCore) << "sav writer:" << readstat_error_message(rc);
    return false;
  }
  if (!file.commit(error)) return false;
  *rows = int(count);
  return true;
}

const QList<Format>& formats() {
  static const QList<Format> list{
      {"--csv", QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral(".csv"), CsvExport::write},
      {"--xlsx", QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral(".xlsx"), writeXlsx},
      {"--sav", QStringLiteral("SPSS 数据文件 (*.sav)"), QStringLiteral(".sav"), writeSav}};
  return list;
}

}  // namespace ResearchExport
