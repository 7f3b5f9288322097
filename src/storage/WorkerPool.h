#pragma once

class QThreadPool;

// The threads that run the program's own work (loads, saves, exports, printing). Qt splits some
// image conversions of the user-interface thread across the global pool and waits for them: long
// work of ours there would make every such paint wait for it.
QThreadPool* workerPool();
