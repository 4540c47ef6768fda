#pragma once

class LauncherController;
class QQmlApplicationEngine;

// Start-up marks for bench/startup.sh, off unless TARSENN_BENCH_MARKS=1. When
// on, prints "tarsenn-bench <mark> <epoch ms>" lines on standard output (the
// first drawn frame, the usable home page, each page shown) and takes
// "sign-in USER PASSWORD", "page N", "dismiss" (close the popups the
// sign-in opened, pointer off the window), "minimize", "restore" and
// "editor [MODEL]" lines from standard input.
namespace BenchMarks {
bool enabled();
void install(QQmlApplicationEngine &engine, LauncherController &controller);
}
