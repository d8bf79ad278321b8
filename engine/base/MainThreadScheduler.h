#pragma once

namespace engine {

class Scheduler;

// The scheduler whose tick runs on the main thread: the one that services
// below the frame driver (file-system worker, downloader) post their results
// to. The frame driver registers its scheduler when it is created and clears
// the slot when it is destroyed; the slot does not own the scheduler. Read and
// written on the main thread only (workers receive the pointer from it).
void setMainThreadScheduler(Scheduler* scheduler);
// Null while no frame driver exists.
Scheduler* mainThreadScheduler();

}  // namespace engine
