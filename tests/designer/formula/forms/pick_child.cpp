// A stand-in for a cell-picking copy of the design program, started by the
// cross-task dialog's tests with the picker's arguments. It answers on its
// channel and sends its caller the texts a picker sends: nothing with
// PICK_SILENT set; otherwise the ready text, a text of another run, then
// each pick of PICK_TEXTS ("|" between them). "close" ends it.
#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <unistd.h>

#include "designer/common/pick_handshake.h"
#include "platform/win/local_channel.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 7)
    return 2;
  const std::string caller = std::string("brannick.") + argv[3];
  const std::string token = argv[6];
  win::TLocalChannel channel("brannick", [&app, &token](const std::string &request) {
    if (designer::common::IsPickCloseRequest(request, token))
      QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    return std::string("OK");
  });
  QTimer::singleShot(0, [&] {
    if (qEnvironmentVariableIsSet("PICK_SILENT"))
      return;
    namespace dc = designer::common;
    win::SendLocalText(caller, dc::PickSelectText("R01->A1", token), 5000);
    win::SendLocalText(caller, dc::PickReadyText(getpid(), token), 5000);
    win::SendLocalText(caller, dc::PickSelectText("R09->Z9", "not-this-run"), 5000);
    const std::string picks = qEnvironmentVariable("PICK_TEXTS").toStdString();
    std::size_t from = 0;
    while (from <= picks.size() && !picks.empty()) {
      std::size_t bar = picks.find('|', from);
      if (bar == std::string::npos)
        bar = picks.size();
      win::SendLocalText(caller, dc::PickSelectText(picks.substr(from, bar - from), token), 5000);
      from = bar + 1;
    }
  });
  // Never left behind by a test that failed.
  QTimer::singleShot(120000, &app, [&app] { app.exit(3); });
  return app.exec();
}
