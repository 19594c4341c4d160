// The network on WinHTTP, Windows' own: each request runs on a thread of its
// own with WinHTTP's blocking calls and their time limits, so that none runs
// on the frame loop. The caller takes answers under the request's own lock;
// cancelling closes its handle, which WinHTTP makes the blocked call give
// up, and nobody waits for the thread: it ends when WinHTTP lets it, touching
// nothing but its own request (kept alive by its shared pointer).
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "network_address.h"
#include "system.h"
#include "win32_text.h"

namespace {

struct Job {
    std::mutex mutex;
    SysRequest request;
    NetworkAddress address;
    int64_t deadline = 0;  // by SysNow
    HINTERNET handle = nullptr;  // the request's, while it runs; closed by whoever comes first
    bool cancelled = false;
    bool done = false;
    SysRequestState state = SYS_REQUEST_RUNNING;
    SysAnswer answer;
};

struct Network {
    std::mutex mutex;
    HINTERNET session = nullptr;
    bool ended = false;
    int nextId = 1;
    std::map<int, std::shared_ptr<Job>> jobs;
};
Network network;

std::wstring Wide(const std::string &text) {
    std::wstring wide;
    WidenUtf8(text.c_str(), wide);
    return wide;
}

std::string Seconds(int milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds / 1000.0);
    return text;
}

std::string Why(const Job &job, DWORD error, SysRequestFailure &failure) {
    failure = SYS_FAILED_OTHER;
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
        failure = SYS_FAILED_TIMEOUT;
        return "no answer within " + Seconds(job.request.timeoutMs) + " s";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        failure = SYS_FAILED_CERTIFICATE;
        return "the server's certificate does not verify: " + Win32Reason(error);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        failure = SYS_FAILED_CONNECTION;
        return "the server's name is not known";
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
        failure = SYS_FAILED_CONNECTION;
        return "cannot connect: " + Win32Reason(error);
    default: return Win32Reason(error);
    }
}

// Ends the job as it went, unless the caller forgot it or its time ran out.
void Finish(Job &job, SysRequestState state, DWORD error) {
    std::lock_guard<std::mutex> lock(job.mutex);
    if (job.handle) WinHttpCloseHandle(job.handle);
    job.handle = nullptr;
    if (job.done || job.cancelled) return;
    job.state = state;
    if (state == SYS_REQUEST_FAILED) {
        if (job.answer.why.empty()) job.answer.why = Why(job, error, job.answer.failure);
        job.answer.body.clear();
    }
    job.done = true;
}

bool Stopped(Job &job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    return job.cancelled || job.done;
}

void Run(std::shared_ptr<Job> job, HINTERNET session) {
    const NetworkAddress &address = job->address;
    HINTERNET connection = WinHttpConnect(session, Wide(address.host).c_str(), static_cast<INTERNET_PORT>(address.port), 0);
    if (!connection) return Finish(*job, SYS_REQUEST_FAILED, GetLastError());
    HINTERNET request = WinHttpOpenRequest(connection, Wide(job->request.method).c_str(), Wide(address.path).c_str(),
                                           nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           address.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request) {
        DWORD error = GetLastError();
        WinHttpCloseHandle(connection);
        return Finish(*job, SYS_REQUEST_FAILED, error);
    }
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->handle = request;
        if (job->cancelled) {
            WinHttpCloseHandle(request);
            job->handle = nullptr;
            WinHttpCloseHandle(connection);
            return;
        }
    }
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (IsLoopbackHost(address.host)) {
        WINHTTP_PROXY_INFO none{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &none, sizeof none);
    }
    int limit = job->request.timeoutMs;
    WinHttpSetTimeouts(request, limit, limit, limit, limit);
    std::wstring headers;
    for (const std::string &header : job->request.headers) headers += Wide(header) + L"\r\n";
    const std::string &body = job->request.body;
    bool ok = WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                 static_cast<DWORD>(headers.size()),
                                 body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char *>(body.data()),
                                 static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) &&
              WinHttpReceiveResponse(request, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    SysAnswer answer;
    if (ok) {
        DWORD status = 0, size = sizeof status;
        ok = WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                 &status, &size, WINHTTP_NO_HEADER_INDEX);
        answer.status = static_cast<int>(status);
        wchar_t retry[64];
        DWORD retrySize = sizeof retry;
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, retry, &retrySize,
                                WINHTTP_NO_HEADER_INDEX))
            answer.retryAfter = NarrowToUtf8(retry);
        if (!ok) error = GetLastError();
    }
    while (ok && !Stopped(*job)) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            ok = false;
            error = GetLastError();
            break;
        }
        if (available == 0) break;
        if (answer.body.size() + available > job->request.maxAnswerBytes) {
            ok = false;
            answer.why = "the answer is larger than " + std::to_string(job->request.maxAnswerBytes) + " bytes";
            answer.failure = SYS_FAILED_TOO_LARGE;
            break;
        }
        size_t at = answer.body.size();
        answer.body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, &answer.body[at], available, &read)) {
            ok = false;
            error = GetLastError();
            break;
        }
        answer.body.resize(at + read);
    }
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (!job->done && !job->cancelled) {
            if (answer.why.empty() && !ok) answer.status = 0;
            job->answer = std::move(answer);
        }
    }
    Finish(*job, ok ? SYS_REQUEST_ANSWERED : SYS_REQUEST_FAILED, error);
    WinHttpCloseHandle(connection);
}

// Closes a job's handle so that its blocked call gives up.
void Stop(Job &job) {
    if (job.handle) WinHttpCloseHandle(job.handle);
    job.handle = nullptr;
}

}  // namespace

bool SysCheckNetworkAddress(const std::string &url, std::string &why) {
    NetworkAddress address;
    return ReadNetworkAddress(url, address, why);
}

int SysStartRequest(const SysRequest &request, std::string &why) {
    auto job = std::make_shared<Job>();
    if (!ReadNetworkRequest(request, job->address, why)) return 0;
    job->request = request;
    job->deadline = SysNow() + int64_t(request.timeoutMs) * 1000000;
    std::lock_guard<std::mutex> lock(network.mutex);
    if (network.ended) {
        why = "the network has ended";
        return 0;
    }
    if (!network.session) {
        network.session = WinHttpOpen(L"Mirukaro", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0);
        if (!network.session)
            network.session = WinHttpOpen(L"Mirukaro", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                          WINHTTP_NO_PROXY_BYPASS, 0);
        if (!network.session) {
            why = "WinHTTP cannot start: " + Win32Reason(GetLastError());
            return 0;
        }
    }
    try {
        std::thread(Run, job, network.session).detach();
    } catch (const std::system_error &error) {
        why = std::string("cannot start a thread for the request: ") + error.what();
        return 0;
    }
    int id = network.nextId++;
    network.jobs[id] = job;
    return id;
}

SysRequestState SysTakeAnswer(int request, SysAnswer &answer) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        auto found = network.jobs.find(request);
        if (found == network.jobs.end()) {
            answer = SysAnswer{};
            answer.why = "no such request";
            return SYS_REQUEST_FAILED;
        }
        job = found->second;
    }
    std::lock_guard<std::mutex> lock(job->mutex);
    if (!job->done && SysNow() > job->deadline) {
        // WinHTTP's limits are for each step; the whole request has one too.
        Stop(*job);
        job->state = SYS_REQUEST_FAILED;
        job->answer = SysAnswer{};
        job->answer.why = "no answer within " + Seconds(job->request.timeoutMs) + " s";
        job->answer.failure = SYS_FAILED_TIMEOUT;
        job->done = true;
    }
    if (!job->done) return SYS_REQUEST_RUNNING;
    answer = std::move(job->answer);
    std::lock_guard<std::mutex> forget(network.mutex);
    network.jobs.erase(request);
    return job->state;
}

void SysCancelRequest(int request) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        auto found = network.jobs.find(request);
        if (found == network.jobs.end()) return;
        job = found->second;
        network.jobs.erase(found);
    }
    std::lock_guard<std::mutex> lock(job->mutex);
    job->cancelled = true;
    Stop(*job);
}

void SysEndNetwork() {
    std::map<int, std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.ended = true;
        jobs.swap(network.jobs);
    }
    for (auto &entry : jobs) {
        std::lock_guard<std::mutex> lock(entry.second->mutex);
        entry.second->cancelled = true;
        Stop(*entry.second);
    }
}
