// The browser of the publishing wizard's last step: Qt WebEngine showing
// the report server's page, whose `window.external` (StepPrev, stepNext,
// Finish, Cancel, PublishDocS) reaches the wizard through QWebChannel. The
// methods answer promises: PublishDocS's resolves to "" on success, else
// to the failure's text.
#pragma once

namespace reports::web {

// Makes the wizard use this browser; once at program start, after the
// application object exists.
void InstallPublishBrowser();

} // namespace reports::web
