#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace testing_support {

// Fails the test program when the scope it guards has not ended within the seconds
// given: a call that never returns then fails its test instead of holding the suite
// until the runner's time-out. Nothing can wake a call that waits for ever, so the
// program ends there (exit code 1), after saying which test hung and in what.
class HangGuard {
public:
    HangGuard(const std::string& what, int seconds)
        : m_what(what), m_seconds(seconds), m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_watcher(CreateThread(nullptr, 0, watch, this, 0, nullptr)) {}
    ~HangGuard() {
        SetEvent(m_done);
        WaitForSingleObject(m_watcher, INFINITE);
        CloseHandle(m_watcher);
        CloseHandle(m_done);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static DWORD WINAPI watch(void* data) {
        HangGuard* guard = static_cast<HangGuard*>(data);
        if (WaitForSingleObject(guard->m_done, static_cast<DWORD>(guard->m_seconds) * 1000) != WAIT_TIMEOUT) {
            return 0;
        }
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        printf("[  FAILED  ] %s.%s: %s did not end within %d seconds\n", test ? test->test_suite_name() : "?",
               test ? test->name() : "?", guard->m_what.c_str(), guard->m_seconds);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
        return 1;
    }

    std::string m_what;
    int m_seconds;
    HANDLE m_done;
    HANDLE m_watcher;
};

} // namespace testing_support
