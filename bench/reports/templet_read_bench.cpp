// An analysis-report template of many expressions read as the template
// editor reads it (the rich-text file into a document, then the check that
// cuts it into clauses), beside a plain loop reading the same file and
// picking out the expressions' texts. Run at 50,000, 200,000 and 400,000
// expressions: the ratio stays the same when the reading is linear.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/richtext/rtf_document.h"
#include "reports/templates/templet_check.h"

namespace {

// Every expression is a number; its value is given without a task, so the
// figure is the template language's own reading.
class TFixedHost : public reports::ITempletHost {
public:
  char ExpType(const std::string &) override { return 'N'; }
  std::string ExpValue(const std::string &) override { return "1"; }
  bool ObjectExists(const std::string &, int) override { return true; }
  QImage ObjectPicture(const std::string &, int, int &, int &) override { return {}; }
};

std::filesystem::path TempletPath(long expressions) {
  return std::filesystem::temp_directory_path() /
         ("templet_read_bench_" + std::to_string(expressions) + ".rtf");
}

// GBK bytes beyond ASCII as RTF writes them.
std::string RtfText(const std::string &gbk) {
  std::string out;
  for (unsigned char c : gbk) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%02x", c);
    out += hex;
  }
  return out;
}

// Ten expressions a paragraph, among text, as a long report has them.
const std::string &TempletFile(long expressions) {
  static std::map<long, std::string> made;
  std::string &path = made[expressions];
  if (!path.empty())
    return path;
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 " +
                    RtfText("宋体") + ";}}\\f0\\fs20 ";
  const std::string before = RtfText("本期收入为"), after = RtfText("元，");
  for (long i = 0; i < expressions; ++i) {
    rtf += before + "<%=B0->C" + std::to_string(2 + i % 40) + "%>" + after;
    if (i % 10 == 9)
      rtf += "\\par\n";
  }
  rtf += "}";
  path = TempletPath(expressions).string();
  std::ofstream(path, std::ios::binary) << rtf;
  return path;
}

void BM_ReadTemplet(benchmark::State &state) {
  const std::string &path = TempletFile(state.range(0));
  TFixedHost host;
  for (auto _ : state) {
    QTextDocument document;
    richtext::LoadRtfFile(path, document);
    reports::TSynCheck check(document, host);
    check.Check();
    if (static_cast<long>(check.Clauses().size()) < state.range(0))
      state.SkipWithError("expressions lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The file read whole and every "<%=...%>" taken out.
void BM_PlainLoop(benchmark::State &state) {
  const std::string &path = TempletFile(state.range(0));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> expressions;
    for (std::size_t at = bytes.find("<%="); at != std::string::npos; at = bytes.find("<%=", at)) {
      const std::size_t end = bytes.find("%>", at);
      expressions.push_back(bytes.substr(at + 3, end - at - 3));
      at = end;
    }
    if (static_cast<long>(expressions.size()) != state.range(0))
      state.SkipWithError("expressions lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ReadTemplet)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_PlainLoop)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *n : {"50000", "200000", "400000"}) {
    const double ours = reporter.TimeWith("BM_ReadTemplet", n);
    const double plain = reporter.TimeWith("BM_PlainLoop", n);
    if (ours > 0 && plain > 0)
      std::printf("template of %s expressions read / plain loop: %.2f (%.1f ms)\n", n, ours / plain,
                  ours);
  }
  const struct {
    const char *larger, *smaller, *line;
  } steps[] = {{"200000", "50000", "200,000 / 50,000 expressions: %.2f (4 when linear)\n"},
               {"400000", "200000", "400,000 / 200,000 expressions: %.2f (2 when linear)\n"}};
  for (const auto &step : steps) {
    const double larger = reporter.TimeWith("BM_ReadTemplet", step.larger);
    const double smaller = reporter.TimeWith("BM_ReadTemplet", step.smaller);
    if (larger > 0 && smaller > 0)
      std::printf(step.line, larger / smaller);
  }
  for (long n : {50000L, 200000L, 400000L})
    std::filesystem::remove(TempletPath(n));
  benchmark::Shutdown();
  return 0;
}
