// XLSX and SPSS exports read back by other programs' readers (python3-openpyxl, ReadStat) against the
// store: Chinese text, empty cells, the largest scores, typed cells, value labels; whole-or-nothing.
#include "core/base/FactorOrder.h"
#include "core/records/CsvExport.h"
#include "core/records/ResearchExport.h"
#include "core/store/Schema.h"
#include "support/LocalNormFixture.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <readstat.h>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlRecord>
#include <cmath>
#include <map>

namespace {
// Every factor: mean 15, sd 5 in both tables and for both sexes, so T = 50 + 2 * (raw - 15).
int expectedT(int raw) { return 50 + 2 * (raw - 15); }

class ResearchExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 14; ++k) setNorms(k, 15, 5, 15, 5);
    QVariantMap full{{QStringLiteral("姓名"), QStringLiteral("王芳")},
                     {QStringLiteral("性别"), QStringLiteral("女")},
                     {QStringLiteral("年龄"), 35.5},
                     {QStringLiteral("文化"), QStringLiteral("大学本科")},
                     {QStringLiteral("职业"), QStringLiteral("教师")},
                     {QStringLiteral("民族"), QStringLiteral("汉")},
                     {QStringLiteral("来源"), QStringLiteral("门诊")},
                     {QStringLiteral("地址"), QStringLiteral("北京市,海淀区“中关村”\"大街\"")},
                     {QStringLiteral("测试日期"), QStringLiteral("2024-03-01")}};
    // The largest raw score a scale reaches: every one of the 399 items counted.
    for (const QString& f : Schema::userColumnNames().mid(10)) full.insert(f, 399);
    addRecord(full);
    // Personal data left empty but for the longest address (765 bytes in UTF-8, past a short SPSS string).
    addRecord({{QStringLiteral("姓名"), QStringLiteral("赵强")},
               {QStringLiteral("性别"), QStringLiteral("男")},
               {QStringLiteral("地址"), QString(255, u'址')},
               {QStringLiteral("L"), 20}});
    // No sex (an empty text), so no norms: the raw scores at the column's limits and no T-scores.
    addRecord({{QStringLiteral("姓名"), QStringLiteral("无性别")},
               {QStringLiteral("性别"), QStringLiteral("")},
               {QStringLiteral("L"), 32767},
               {QStringLiteral("F"), -32768},
               {QStringLiteral("测试日期"), QStringLiteral("1900-01-01")}});
    addRecord({{QStringLiteral("姓名"), QStringLiteral("未填")}, {QStringLiteral("性别"), QStringLiteral("未知")}});
  }

  // The store's rows, each column by name.
  static QList<QSqlRecord> storedRows() {
    QList<QSqlRecord> rows;
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    EXPECT_TRUE(q.exec(CsvExport::kAllRecords));
    while (q.next()) rows << q.record();
    return rows;
  }

  TestDataFolder folder;
};

// ---- SPSS, read back with ReadStat

struct SavFile {
  struct Variable {
    QString name, label, format, labelSet;
    bool text = false;
  };
  QList<Variable> variables;
  QList<QList<QVariant>> rows;  // null for a missing number
  std::map<std::pair<QString, double>, QString> valueLabels;
  QList<double> userMissing;  // of the sex variable
};

SavFile readSav(const QString& path) {
  SavFile f;
  readstat_parser_t* parser = readstat_parser_init();
  readstat_set_variable_handler(parser, [](int, readstat_variable_t* v, const char* labels, void* ctx) {
    auto* f = static_cast<SavFile*>(ctx);
    f->variables.append({QString::fromUtf8(readstat_variable_get_name(v)),
                         QString::fromUtf8(readstat_variable_get_label(v)),
                         QString::fromUtf8(readstat_variable_get_format(v)), QString::fromUtf8(labels),
                         readstat_variable_get_type_class(v) == READSTAT_TYPE_CLASS_STRING});
    if (QLatin1String(readstat_variable_get_name(v)) == QLatin1String("sex"))
      for (int i = 0; i < readstat_variable_get_missing_ranges_count(v); ++i)
        f->userMissing << readstat_double_value(readstat_variable_get_missing_range_lo(v, i));
    return int(READSTAT_HANDLER_OK);
  });
  readstat_set_value_handler(parser, [](int obs, readstat_variable_t* v, readstat_value_t value, void* ctx) {
    auto* f = static_cast<SavFile*>(ctx);
    while (f->rows.size() <= obs) f->rows.append(QList<QVariant>(f->variables.size()));
    QVariant& cell = f->rows[obs][readstat_variable_get_index(v)];
    if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING)
      cell = QString::fromUtf8(readstat_string_value(value));
    else if (!readstat_value_is_system_missing(value))
      cell = readstat_double_value(value);
    return int(READSTAT_HANDLER_OK);
  });
  readstat_set_value_label_handler(parser, [](const char* set, readstat_value_t value, const char* label, void* ctx) {
    static_cast<SavFile*>(ctx)->valueLabels[{QString::fromUtf8(set), readstat_double_value(value)}] =
        QString::fromUtf8(label);
    return int(READSTAT_HANDLER_OK);
  });
  const readstat_error_t rc = readstat_parse_sav(parser, QFile::encodeName(path).constData(), &f);
  readstat_parser_free(parser);
  EXPECT_EQ(rc, READSTAT_OK) << readstat_error_message(rc);
  return f;
}

QDate fromSpssDate(double seconds) { return QDate(1582, 10, 14).addDays(qint64(seconds / 86400)); }

TEST_F(ResearchExportTest, SavReadBackGivesTheStoredValues) {
  const QString path = folder.file(QStringLiteral("records.sav"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(ResearchExport::writeSav(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  EXPECT_EQ(rows, 4);
  const SavFile sav = readSav(path);
  const QList<QSqlRecord> stored = storedRows();
  ASSERT_EQ(sav.rows.size(), stored.size());
  // The stored columns, both T-scores of the 14 factors, and the K-corrected raw and T-scores of the
  // five scales the demonstration set corrects.
  ASSERT_EQ(sav.variables.size(), 24 + 28 + 15);

  // Names ASCII and unique regardless of case; the label is the Chinese column name.
  QSet<QString> names;
  for (const SavFile::Variable& v : sav.variables) {
    for (const QChar c : v.name)
      EXPECT_TRUE(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_')) << v.name.toStdString();
    EXPECT_FALSE(names.contains(v.name.toLower())) << v.name.toStdString();
    names.insert(v.name.toLower());
  }
  const std::map<QString, QString> labelOf{{QStringLiteral("name"), QStringLiteral("姓名")},
                                           {QStringLiteral("sex"), QStringLiteral("性别")},
                                           {QStringLiteral("test_date"), QStringLiteral("测试日期")},
                                           {QStringLiteral("mf_m"), QStringLiteral("Mf-m 男性化-女性化（男）")},
                                           {QStringLiteral("HY"), QStringLiteral("Hy 癔病")},
                                           {QStringLiteral("HS"), QStringLiteral("Hs 疑病")},
                                           {QStringLiteral("T_US_L"), QStringLiteral("美国常模T分_L")},
                                           {QStringLiteral("T_CN_Si"), QStringLiteral("中国常模T分_Si")}};
  QMap<QString, int> at;
  for (int i = 0; i < sav.variables.size(); ++i) at[sav.variables[i].name] = i;
  for (const auto& [name, label] : labelOf) {
    ASSERT_TRUE(at.contains(name)) << name.toStdString();
    EXPECT_EQ(sav.variables[at[name]].label, label);
  }
  const SavFile::Variable& sex = sav.variables[at[QStringLiteral("sex")]];
  EXPECT_FALSE(sex.text);
  EXPECT_EQ((sav.valueLabels.at({sex.labelSet, 1.0})), QStringLiteral("男"));
  EXPECT_EQ((sav.valueLabels.at({sex.labelSet, 2.0})), QStringLiteral("女"));
  EXPECT_EQ(sav.userMissing, QList<double>{9.0});
  EXPECT_EQ(sex.format, QStringLiteral("F1.0"));
  EXPECT_EQ(sav.variables[at[QStringLiteral("test_date")]].format, QStringLiteral("SDATE10"));

  // Every stored value comes back: texts as texts, numbers as numbers, the date as an SPSS date.
  const QList<Schema::Column>& columns = Schema::userColumns();
  for (int r = 0; r < stored.size(); ++r) {
    const QList<QVariant>& got = sav.rows[r];
    for (int c = 0; c < columns.size(); ++c) {
      const QVariant want = stored[r].value(columns[c].name);
      const QVariant have = got[c];
      SCOPED_TRACE(QStringLiteral("row %1 %2").arg(r).arg(columns[c].name).toStdString());
      if (columns[c].name == QStringLiteral("性别")) {
        const QString s = want.toString();
        if (s.isEmpty())
          EXPECT_TRUE(have.isNull());
        else
          EXPECT_EQ(have.toDouble(), s == QStringLiteral("男") ? 1 : s == QStringLiteral("女") ? 2 : 9);
      } else if (columns[c].size > 0) {
        EXPECT_EQ(have.toString(), want.toString());  // a missing text reads as ""
      } else if (want.isNull()) {
        EXPECT_TRUE(have.isNull());
      } else if (columns[c].kind == QStringLiteral("DATE")) {
        EXPECT_EQ(fromSpssDate(have.toDouble()), QDate::fromString(want.toString(), Qt::ISODate));
      } else {
        EXPECT_EQ(have.toDouble(), want.toDouble());
      }
    }
    // T-scores: both tables, where the sex has norms and the raw score is stored.
    const QString s = stored[r].value(QStringLiteral("性别")).toString();
    const bool normed = s == QStringLiteral("男") || s == QStringLiteral("女");
    for (int k = 0; k < 14; ++k) {
      const QVariant raw = stored[r].value(10 + k);
      for (const int offset : {24, 38}) {
        SCOPED_TRACE(QStringLiteral("row %1 T %2").arg(r).arg(offset + k).toStdString());
        if (normed && !raw.isNull())
          EXPECT_EQ(got[offset + k].toDouble(), expectedT(raw.toInt()));
        else
          EXPECT_TRUE(got[offset + k].isNull());
      }
    }
  }
  EXPECT_EQ(sav.rows[0][at[QStringLiteral("T_US_F")]].toDouble(), 818);  // raw 399
  EXPECT_EQ(sav.rows[2][at[QStringLiteral("L")]].toDouble(), 32767);
}

TEST_F(ResearchExportTest, LocalTColumnsOnlyWithAChosenSet) {
  saveLocalSet(QStringLiteral("本校"), false, true);  // women only: T = 2 × raw + 30
  const QString plain = folder.file(QStringLiteral("plain.sav")), local = folder.file(QStringLiteral("local.sav"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(ResearchExport::writeSav(plain, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  {
    ChosenLocalSet chosen(QStringLiteral("本校"));
    ASSERT_TRUE(ResearchExport::writeSav(local, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
    const QString csv = folder.file(QStringLiteral("local.csv"));
    ASSERT_TRUE(CsvExport::write(csv, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    const QStringList header = lines[0].split(QLatin1Char(','));
    EXPECT_EQ(header.mid(header.size() - 14, 2),
              (QStringList{QStringLiteral("本地常模T分_L"), QStringLiteral("本地常模T分_F")}));
    EXPECT_EQ(lines[1].split(QLatin1Char(',')).last(), QStringLiteral("828"));  // the woman, raw 399
    EXPECT_EQ(lines[2].split(QLatin1Char(',')).last(), QString());              // the man: no norms
  }
  const SavFile before = readSav(plain), after = readSav(local);
  ASSERT_EQ(after.variables.size(), before.variables.size() + 14);
  for (int i = 0; i < before.variables.size(); ++i) {
    EXPECT_EQ(after.variables[i].name, before.variables[i].name);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(after.rows[r][i], before.rows[r][i]) << "everything else as before";
  }
  const QStringList types = FactorOrder::typeStrings();
  for (int k = 0; k < 14; ++k) {
    const int at = int(before.variables.size()) + k;
    EXPECT_EQ(after.variables[at].label, QStringLiteral("本地常模T分_") + types[k]);
    EXPECT_TRUE(after.variables[at].name.startsWith(QStringLiteral("T_LOC_")))
        << after.variables[at].name.toStdString();
    EXPECT_EQ(after.rows[0][at].toDouble(), 2 * 399 + 30);
    for (int r = 1; r < 4; ++r) EXPECT_TRUE(after.rows[r][at].isNull()) << "row " << r;  // man, no sex, 未知
  }

  // A choice left on a deleted set keeps the columns, all empty.
  ChosenLocalSet deleted(QStringLiteral("旧校"));
  ASSERT_TRUE(ResearchExport::writeSav(local, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  const SavFile gone = readSav(local);
  ASSERT_EQ(gone.variables.size(), after.variables.size());
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(gone.rows[r].last().isNull());
}

// ---- XLSX, read back with openpyxl

QJsonObject readXlsx(const QString& path) {
  static const char* script = R"(
import datetime, json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def cell(c):
    v = c.value
    if isinstance(v, datetime.datetime):
        return {"date": v.date().isoformat(), "time": v.time().isoformat(), "format": c.number_format}
    return v
out = {"sheets": book.sheetnames,
       "rows": [[cell(c) for c in row] for row in book[book.sheetnames[0]].iter_rows()],
       "notes": [[cell(c) for c in row] for row in book[book.sheetnames[1]].iter_rows()]}
print(json.dumps(out, ensure_ascii=False))
)";
  QProcess p;
  // Debian's interpreter, where python3-openpyxl lives (not one that a PATH may put first).
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TEST_F(ResearchExportTest, XlsxReadBackGivesTheStoredValues) {
  const QString path = folder.file(QStringLiteral("records.xlsx"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(ResearchExport::writeXlsx(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  EXPECT_EQ(rows, 4);
  const QJsonObject book = readXlsx(path);
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), (QJsonArray{QStringLiteral("记录"), QStringLiteral("说明")}));
  const QJsonArray sheet = book[QStringLiteral("rows")].toArray();
  const QList<QSqlRecord> stored = storedRows();
  ASSERT_EQ(sheet.size(), stored.size() + 1);
  const QJsonArray head = sheet[0].toArray();
  ASSERT_EQ(head.size(), 24 + 28 + 15);  // with the K-corrected columns of the demonstration set
  const QList<Schema::Column>& columns = Schema::userColumns();
  for (int c = 0; c < columns.size(); ++c) EXPECT_EQ(head[c].toString(), columns[c].name);
  EXPECT_EQ(head[24].toString(), QStringLiteral("美国常模T分_L"));
  EXPECT_EQ(head[51].toString(), QStringLiteral("中国常模T分_Si"));

  for (int r = 0; r < stored.size(); ++r) {
    const QJsonArray got = sheet[r + 1].toArray();
    for (int c = 0; c < columns.size(); ++c) {
      const QVariant want = stored[r].value(columns[c].name);
      const QJsonValue have = got[c];
      SCOPED_TRACE(QStringLiteral("row %1 %2").arg(r).arg(columns[c].name).toStdString());
      if (want.isNull() || want.toString().isEmpty()) {
        EXPECT_TRUE(have.isNull());
      } else if (columns[c].size > 0) {
        EXPECT_EQ(have.toString(), want.toString());
      } else if (columns[c].kind == QStringLiteral("DATE")) {
        EXPECT_EQ(have[QStringLiteral("date")].toString(), want.toString());
        EXPECT_EQ(have[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd"));
      } else {
        ASSERT_TRUE(have.isDouble());  // a number cell, not a text
        EXPECT_EQ(have.toDouble(), want.toDouble());
      }
    }
    const QString s = stored[r].value(QStringLiteral("性别")).toString();
    const bool normed = s == QStringLiteral("男") || s == QStringLiteral("女");
    for (int k = 0; k < 14; ++k) {
      const QVariant raw = stored[r].value(10 + k);
      for (const int offset : {24, 38}) {
        SCOPED_TRACE(QStringLiteral("row %1 T %2").arg(r).arg(offset + k).toStdString());
        if (normed && !raw.isNull())
          EXPECT_EQ(got[offset + k].toDouble(-1), expectedT(raw.toInt()));
        else
          EXPECT_TRUE(got[offset + k].isNull());
      }
    }
  }

  // The second sheet names the data set and the norms, counts the records and lists the norm values.
  auto notesOf = [](const QJsonObject& book) {
    QMap<QString, QJsonValue> first;  // each row's second cell by its first
    QStringList texts;
    for (const QJsonValue& row : book[QStringLiteral("notes")].toArray()) {
      const QJsonArray cells = row.toArray();
      first.insert(cells[0].toString(), cells[1]);
      for (const QJsonValue& v : cells) texts << v.toVariant().toString();
    }
    return std::pair{first, texts};
  };
  const auto [first, texts] = notesOf(book);
  EXPECT_TRUE(first.value(QStringLiteral("数据集")).toString().contains(QStringLiteral("演示数据集")));
  EXPECT_TRUE(first.value(QStringLiteral("常模")).toString().contains(QStringLiteral("chTfen")));
  EXPECT_EQ(first.value(QStringLiteral("记录数")), QJsonValue(4));
  // The time of the export is a date-time cell, not a text.
  const QJsonObject exported = first.value(QStringLiteral("导出时间")).toObject();
  EXPECT_TRUE(QDate::fromString(exported[QStringLiteral("date")].toString(), Qt::ISODate).isValid());
  EXPECT_EQ(exported[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd hh:mm"));
  EXPECT_EQ(texts.count(QStringLiteral("15")), 2 * 14 * 2);  // both means of the 28 norm rows
  // A norm is stored in single precision; the sheet shows it as written, not 15.6999998.
  setNorms(13, 15.7, 5, 15, 5);
  ASSERT_TRUE(ResearchExport::writeXlsx(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  EXPECT_EQ(notesOf(readXlsx(path)).second.count(QStringLiteral("15.7")), 2);
}

// ---- both writers and the CSV: whole or nothing, and from the command line

TEST_F(ResearchExportTest, AFailedExportLeavesTheOldFile) {
  using Writer = ResearchExport::Format::Writer;
  const std::pair<const char*, Writer> writers[] = {
      {"old.csv", CsvExport::write}, {"old.xlsx", ResearchExport::writeXlsx}, {"old.sav", ResearchExport::writeSav}};
  setNorms(3, 15, 0, 15, 0);  // a deviation of 0: the records' T-scores cannot be computed
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    const QString path = folder.file(QLatin1String(name));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    int rows = -1;
    QString error;
    EXPECT_FALSE(write(path, CsvExport::kAllRecords, {}, &rows, &error, false));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rows, 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    old.close();
    // A folder that does not exist: a message, no file.
    const QString nowhere = folder.file(QStringLiteral("missing/") + QLatin1String(name));
    EXPECT_FALSE(write(nowhere, CsvExport::kAllRecords, {}, &rows, &error, false));
    EXPECT_FALSE(QFile::exists(nowhere));
  }
}

TEST_F(ResearchExportTest, PseudonymisedExportsLeaveOutTheNameAndTheAddressOnly) {
  const QStringList personal{QStringLiteral("姓名"), QStringLiteral("地址")};
  const QList<QSqlRecord> stored = storedRows();
  // The CSV from the tool: every column but the two, the record numbers as stored.
  const QString csv = folder.file(QStringLiteral("research.csv"));
  const ToolRun run = runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path(),
                               QStringLiteral("--csv"), csv, QStringLiteral("--pseudonymise")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  QStringList expected = Schema::userColumnNames();
  for (const QString& p : personal) expected.removeAll(p);
  EXPECT_EQ(lines[0].split(QLatin1Char(',')).mid(0, expected.size()), expected);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(lines[i + 1].startsWith(stored[i].value(QStringLiteral("ID")).toString() + QLatin1Char(',')));
  for (const char* gone : {"王芳", "赵强", "中关村", "址址"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(gone))) << gone;
  EXPECT_TRUE(text.contains(QStringLiteral("教师")));

  // The SPSS file likewise; without the choice the two are there.
  for (const bool pseudonymise : {true, false}) {
    SCOPED_TRACE(pseudonymise);
    const QString sav = folder.file(QStringLiteral("research.sav"));
    int rows = 0;
    QString error;
    ASSERT_TRUE(ResearchExport::writeSav(sav, CsvExport::kAllRecords, {}, &rows, &error, pseudonymise))
        << error.toStdString();
    const SavFile file = readSav(sav);
    QStringList names;
    for (const SavFile::Variable& v : file.variables) names << v.name;
    EXPECT_EQ(names.contains(QStringLiteral("name")), !pseudonymise);
    EXPECT_EQ(names.contains(QStringLiteral("address")), !pseudonymise);
    EXPECT_TRUE(names.contains(QStringLiteral("ID")) && names.contains(QStringLiteral("sex")));
    ASSERT_EQ(file.rows.size(), 4);
    EXPECT_EQ(file.rows[1][names.indexOf(QStringLiteral("ID"))].toLongLong(),
              stored[1].value(QStringLiteral("ID")).toLongLong());
  }
  // The option is listed in the command's help.
  const ToolRun help = runTool({QStringLiteral("export"), QStringLiteral("--help")});
  EXPECT_TRUE(QString::fromUtf8(help.out + help.err).contains(QStringLiteral("--pseudonymise")));
}

TEST_F(ResearchExportTest, ToolWritesEachFormat) {
  for (const auto& [option, magic] : {std::pair{"--xlsx", QByteArray("PK")}, std::pair{"--sav", QByteArray("$FL2")},
                                      std::pair{"--csv", QByteArray("\xEF\xBB\xBF")}}) {
    SCOPED_TRACE(option);
    const QString path = folder.file(QStringLiteral("tool") + QLatin1String(option).mid(1));
    const ToolRun run =
        runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path(), QLatin1String(option), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.err).trimmed(), QStringLiteral("已导出 4 条记录。"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(magic));
  }
  for (const QStringList& wrong : {QStringList{QStringLiteral("--xls"), QStringLiteral("a.xls")},
                                   QStringList{QStringLiteral("--sav")}, QStringList{}}) {
    const ToolRun run =
        runTool(QStringList{QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path()} + wrong);
    EXPECT_EQ(run.exitCode, 2) << wrong.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace
