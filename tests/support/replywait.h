#pragma once

class QNetworkReply;

namespace TestSupport {

// Waits until the reply has finished. A reply that has not finished within
// the time fails the running test here, naming the address, and is aborted:
// a server that hangs must not show up later as a wrong status or an empty
// body in some other check.
bool waitForReply(QNetworkReply *reply, int milliseconds = 20000);

} // namespace TestSupport
