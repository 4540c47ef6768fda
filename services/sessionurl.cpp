/*
 * Accepts a session address only with a host, no credentials and an acceptable scheme.
 */
#include "services/sessionurl.h"

#include "net/platformorigin.h"

bool isAcceptableSessionUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return PlatformOrigin::isAcceptableScheme(url);
}
