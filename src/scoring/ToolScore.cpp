// mmpi-tool score: answer sheets from a file or standard input, one JSON line of scores for each.
#include "scoring/SheetScorer.h"
#include "shell/ToolCommands.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kInput = size_t(1) << 22;
constexpr size_t kOutput = size_t(1) << 22;
constexpr long long kMaxMessages = 100;  // after this many faulty lines only the total is given

struct Run {
  const SheetScorer& scorer;
  std::FILE* out;
  std::vector<char> buffer = std::vector<char>(kOutput + SheetScorer::kMaxJson);
  char* at = buffer.data();
  long long line = 0, faulty = 0;
  bool writeFailed = false;

  void flush() {
    const size_t n = size_t(at - buffer.data());
    if (n && std::fwrite(buffer.data(), 1, n, out) != n) writeFailed = true;
    at = buffer.data();
  }
  void fault(const QString& what) {
    if (++faulty <= kMaxMessages) std::fprintf(stderr, "第 %lld 行：%s\n", line, what.toUtf8().constData());
  }
  void sheet(const char* begin, const char* end) {
    ++line;
    SheetScorer::Result r;
    Scoring::TFault t;
    const SheetScorer::Fault f = scorer.score(begin, end, r, &t);
    if (f != SheetScorer::Fault::None) {
      fault(SheetScorer::faultMessage(f, t));
      return;
    }
    at = SheetScorer::writeJson(r, at);
    if (at >= buffer.data() + kOutput) flush();
  }
};
}  // namespace

int toolScore(const QStringList& args) {
  if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1String("--")))) {
    std::fputs("用法: mmpi-tool score [--data-dir 文件夹] [答卷文件]\n", stderr);
    return 2;
  }
  std::FILE* in = stdin;
  if (!args.isEmpty() && args.first() != QLatin1String("-")) {
    in = std::fopen(args.first().toLocal8Bit().constData(), "rb");
    if (!in) {
      std::fprintf(stderr, "无法打开答卷文件 %s\n", args.first().toUtf8().constData());
      return 2;
    }
  }
  QString error;
  SheetScorer scorer;
  if (!scorer.load(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    if (in != stdin) std::fclose(in);
    return 1;
  }

  Run run{scorer, stdout};
  std::vector<char> input(kInput);
  size_t carried = 0;
  bool skipping = false;  // inside a line longer than the whole buffer
  bool first = true;
  for (;;) {
    const size_t got = std::fread(input.data() + carried, 1, input.size() - carried, in);
    const bool eof = got == 0;
    const char* p = input.data();
    const char* end = p + carried + got;
    if (first && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;  // a byte-order mark
    first = false;
    while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
      if (skipping) {
        ++run.line;
        run.fault(SheetScorer::faultMessage(SheetScorer::Fault::Length));
        skipping = false;
      } else {
        run.sheet(p, nl);
      }
      p = nl + 1;
    }
    const size_t rest = size_t(end - p);
    if (eof) {
      if (skipping) {
        ++run.line;
        run.fault(SheetScorer::faultMessage(SheetScorer::Fault::Length));
      } else if (rest) {
        run.sheet(p, end);
      }
      break;
    }
    if (rest == input.size() || skipping) {
      skipping = true;
      carried = 0;
    } else {
      std::memmove(input.data(), p, rest);
      carried = rest;
    }
  }
  const bool readFailed = std::ferror(in);
  if (in != stdin) std::fclose(in);
  run.flush();
  if (std::fflush(stdout) != 0) run.writeFailed = true;
  if (readFailed) std::fputs("读取答卷时出错。\n", stderr);
  if (run.writeFailed) std::fputs("写出结果时出错。\n", stderr);
  if (run.faulty > kMaxMessages) std::fprintf(stderr, "共有 %lld 行有误。\n", run.faulty);
  return readFailed || run.writeFailed ? 1 : run.faulty ? 1 : 0;
}
