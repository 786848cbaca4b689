// Shared by every place that starts a worker thread, so the tests can make a start fail.
#pragma once

namespace qv::columnar {

// Throws std::system_error (EAGAIN) when the test hook refuses the next thread start.
void check_thread_start_allowed();

}  // namespace qv::columnar
