#pragma once

#include "install/systemenvironmentresult.h"

#include <QString>

class HardwareProbe;

// The system requirements check: hardware facts through the platform probe,
// eight judged rows and a verdict. Runs on a worker thread and touches no
// controller state.
SystemEnvironmentResult runSystemEnvironmentCheck(const QString &gameDirectory, bool gameInstalled,
                                                  const HardwareProbe &probe);
// The same through the process-wide probe.
SystemEnvironmentResult runSystemEnvironmentCheck(const QString &gameDirectory, bool gameInstalled);

// How a processor compares with the reference desktop processor (Core
// i5-10400): "below", "reference" or "unknown".
QString classifyCpuModel(const QString &processorName);

// The folder itself when it exists, else its nearest existing parent; empty
// when no parent exists.
QString nearestExistingFolder(const QString &path);

// The verdict of the result's rows: can run unless a critical row failed, and
// the summary sentence counting failed rows, else rows to improve.
void summarizeEnvironmentItems(SystemEnvironmentResult &result);

// "%1 GiB" with the given number of decimals.
QString gibText(double bytes, int decimals);
