// The network on libcurl: every request runs on one thread of its own, in a
// multi handle, so that no request ever runs on the frame loop; the caller
// hands requests over and takes answers under a mutex, and nothing it calls
// waits for the network. libcurl is set up on that thread when the first
// request comes, and not at all in a game that never networks.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "network_address.h"
#include "system.h"

namespace {

// One request, shared by the caller and the thread: the caller writes it
// before handing it over, the thread writes the answer, and done (under the
// mutex) says which side it belongs to.
struct Job {
    SysRequest request;
    std::string url;  // as read and written again by network_address
    // Set from IsLoopbackHost in SysStartRequest; Begin then tells libcurl to bypass any proxy for
    // this request.
    bool loopback = false;
    bool cancelled = false;  // under the mutex
    bool done = false;       // under the mutex
    SysRequestState state = SYS_REQUEST_RUNNING;
    SysAnswer answer;
    // The thread's own while the request runs.
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    // Set by TakeBody when it stops a transfer itself. libcurl reports that stop as a plain write
    // error, so Why needs this flag to name the real cause.
    bool tooLarge = false;
    // libcurl writes its message here through CURLOPT_ERRORBUFFER, so the Job has to outlive its
    // easy handle.
    char error[CURL_ERROR_SIZE] = {};
};

// State shared by the calling side and the one thread. The mutex guards the flags, the multi
// pointer, the map and the queue. A Job is held by shared_ptr from the map and from the queue or
// the thread's running list, so either side can drop its share first.
struct Network {
    // A process that ends without SysEndNetwork (a test's) still ends the thread.
    ~Network() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quitting = true;
            if (multi) curl_multi_wakeup(multi);
        }
        // Not joinable if no request ever started the thread, or if SysEndNetwork or
        // EndThreadAtExit has joined it already. The lock above is released first, because Run
        // needs the mutex to see quitting.
        if (thread.joinable()) thread.join();
    }
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    // Set by SysEndNetwork alone and refuses new requests from then on; quitting is what tells the
    // thread to leave its loop.
    bool ended = false;
    bool quitting = false;
    CURLM *multi = nullptr;  // set by the thread once it has one; under the mutex
    // Ids start at 1 because SysStartRequest returns 0 for a refusal.
    int nextId = 1;
    std::map<int, std::shared_ptr<Job>> jobs;  // every request not yet taken or cancelled
    std::vector<std::shared_ptr<Job>> incoming;  // handed over, not yet on the thread
};
Network network;

// At the process's exit, before OpenSSL's own clean-up (which libcurl's
// set-up registered with atexit just before this one, and so runs after it):
// the thread ends first, taking its share of OpenSSL's state with it.
void EndThreadAtExit() {
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.quitting = true;
        if (network.multi) curl_multi_wakeup(network.multi);
    }
    // The thread cannot join itself, hence the id check for an exit that begins on the network
    // thread.
    if (network.thread.joinable() && network.thread.get_id() != std::this_thread::get_id()) network.thread.join();
}

// Call with the mutex held: Run clears network.multi under it before freeing the handle, so a
// wake-up cannot reach a freed one. A null multi loses nothing, since the thread reads the queue
// after it has published the handle.
void Wake() {
    if (network.multi) curl_multi_wakeup(network.multi);
}

// libcurl's write callback, called on the thread with the body piece by piece. An answer of
// exactly maxAnswerBytes is accepted; one byte more ends the transfer. The check comes before the
// append, so the stored body never exceeds the limit.
size_t TakeBody(char *data, size_t size, size_t count, void *user) {
    Job &job = *static_cast<Job *>(user);
    size_t bytes = size * count;
    if (job.answer.body.size() + bytes > job.request.maxAnswerBytes) {
        job.tooLarge = true;
        return 0;  // ends the transfer: nothing more is read
    }
    job.answer.body.append(data, bytes);
    return bytes;
}

// libcurl's header callback, given one header line at a time, without a terminating zero. It keeps
// the value of Retry-After and ignores other headers. Returning less than the full length would
// make libcurl abort the transfer.
size_t TakeHeader(char *data, size_t size, size_t count, void *user) {
    Job &job = *static_cast<Job *>(user);
    std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) job.answer.retryAfter.clear();  // a new answer (after a 100)
    const std::string name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        // Compares without regard to case by lowering A to Z in the received line; name must
        // therefore stay in lower case.
        for (size_t i = 0; i < name.size() && match; ++i)
            match = static_cast<char>(line[i] | (line[i] >= 'A' && line[i] <= 'Z' ? 0x20 : 0)) == name[i];
        if (match) {
            // Trims blanks and the line end. "Retry-After: 120\r\n" gives first 13 and last 15, so
            // "120" is kept. With an empty value, last falls on the colon, before first, and
            // nothing is stored. Values longer than 64 characters are dropped.
            size_t first = line.find_first_not_of(" \t", name.size());
            size_t last = line.find_last_not_of(" \t\r\n");
            if (first != std::string::npos && last != std::string::npos && last >= first && last - first < 64)
                job.answer.retryAfter = line.substr(first, last - first + 1);
        }
    }
    return size * count;
}

// Sets up the easy handle for a job and adds it to the multi handle; the transfer itself advances
// in Run's curl_multi_perform. On false the job may hold a handle and headers already, so the
// caller must still call Release.
bool Begin(CURLM *multi, Job &job) {
    job.easy = curl_easy_init();
    if (!job.easy) return false;
    CURL *easy = job.easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: it comes back as the answer, with its 3xx status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which do not mix with a program of several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075700
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // a cancelled name lookup is not waited for
#endif
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(job.request.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job.request.timeoutMs));
    // Lets libcurl refuse early when the server announces a larger size; TakeBody covers answers
    // whose size is not known beforehand.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.request.maxAnswerBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mirukaro");
    if (job.loopback) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    // Lets Run find the Job again from the handle in a completion message.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    for (const std::string &header : job.request.headers) job.headers = curl_slist_append(job.headers, header.c_str());
    job.headers = curl_slist_append(job.headers, "Expect:");  // no wait for a 100 before a body
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers);
    if (job.request.method == "POST") {
        // The explicit size lets a body contain zero bytes. libcurl does not copy POSTFIELDS, so
        // request.body must stay unchanged until the handle is released.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.request.body.c_str());
    } else if (job.request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, job.request.method.c_str());
        if (!job.request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.request.body.c_str());
        }
    }
    return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

// Also handles a job that Begin left half set up. The handle goes before the header list because
// libcurl uses the list without copying it. Clearing the pointers makes a second call harmless.
void Release(CURLM *multi, Job &job) {
    if (job.easy) {
        curl_multi_remove_handle(multi, job.easy);
        curl_easy_cleanup(job.easy);
    }
    curl_slist_free_all(job.headers);
    job.easy = nullptr;
    job.headers = nullptr;
}

// Turns a libcurl result into a failure kind and a sentence for the caller. The size limit is
// tested first, because a stop by TakeBody arrives as a write error and would otherwise end as
// SYS_FAILED_OTHER.
std::string Why(const Job &job, CURLcode code, SysRequestFailure &failure) {
    std::string detail = job.error[0] ? job.error : curl_easy_strerror(code);
    failure = SYS_FAILED_OTHER;
    if (job.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        failure = SYS_FAILED_TOO_LARGE;
        return "the answer is larger than " + std::to_string(job.request.maxAnswerBytes) + " bytes";
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
        failure = SYS_FAILED_TIMEOUT;
        char seconds[32];
        // A timeoutMs of 2500 reads "2.5".
        std::snprintf(seconds, sizeof seconds, "%.1f", job.request.timeoutMs / 1000.0);
        return std::string("no answer within ") + seconds + " s";
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        failure = SYS_FAILED_CERTIFICATE;
        return "the server's certificate does not verify: " + detail;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        failure = SYS_FAILED_CONNECTION;
        return "the server's name is not known: " + detail;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
        failure = SYS_FAILED_CONNECTION;
        return (code == CURLE_COULDNT_CONNECT ? "cannot connect: " : "the connection failed: ") + detail;
    default: return detail;
    }
}

// Fills in the outcome while the easy handle still exists, so it must run before Release. An HTTP
// error such as 404 is still CURLE_OK here and counts as answered.
void Finish(Job &job, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    job.answer.status = static_cast<int>(status);
    if (code == CURLE_OK) {
        job.state = SYS_REQUEST_ANSWERED;
    } else {
        job.state = SYS_REQUEST_FAILED;
        job.answer.why = Why(job, code, job.answer.failure);
        // A partial body is not handed out. The status survives only for an answer that was too
        // large; a connection lost after a 200 reports 0.
        job.answer.body.clear();
        if (!job.tooLarge && code != CURLE_FILESIZE_EXCEEDED) job.answer.status = 0;
    }
}

// The thread's body. Each pass takes over new jobs, drops cancelled ones, lets libcurl work,
// publishes finished answers and then sleeps in the poll. Apart from curl_multi_wakeup, libcurl's
// handles are used on this thread only.
void Run() {
    CURLM *multi = nullptr;
    bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK && (multi = curl_multi_init()) != nullptr;
    std::atexit(EndThreadAtExit);
    std::vector<std::shared_ptr<Job>> running;
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.multi = multi;
    }
    for (;;) {
        std::vector<std::shared_ptr<Job>> added;
        bool quitting;
        {
            std::lock_guard<std::mutex> lock(network.mutex);
            // Swapping empties the queue in one short step, so Begin runs later without holding up
            // callers on the mutex.
            added.swap(network.incoming);
            quitting = network.quitting;
            for (size_t i = 0; i < added.size();) {
                if (added[i]->cancelled) added.erase(added.begin() + static_cast<long>(i));
                else ++i;
            }
            // Cancelled ones go at once; the caller has forgotten them.
            for (size_t i = 0; i < running.size();) {
                if (running[i]->cancelled || quitting) {
                    if (multi) Release(multi, *running[i]);
                    running.erase(running.begin() + static_cast<long>(i));
                } else {
                    ++i;
                }
            }
        }
        if (quitting) break;
        for (std::shared_ptr<Job> &job : added) {
            if (ready && Begin(multi, *job)) {
                running.push_back(job);
                continue;
            }
            if (multi) Release(multi, *job);
            std::lock_guard<std::mutex> lock(network.mutex);
            job->state = SYS_REQUEST_FAILED;
            job->answer.why = "libcurl could not be set up";
            job->done = true;
        }
        if (!ready) {
            std::unique_lock<std::mutex> lock(network.mutex);
            if (network.quitting) break;
            lock.unlock();
            // With no multi handle there is nothing to poll, so the loop sleeps briefly and keeps
            // failing new jobs until it is told to quit.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Job *finished = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &finished);
            // Copied now because the message does not survive the removal of its handle in
            // Release.
            CURLcode code = message->data.result;
            for (size_t i = 0; i < running.size(); ++i) {
                if (running[i].get() != finished) continue;
                Finish(*finished, code);
                Release(multi, *finished);
                std::lock_guard<std::mutex> lock(network.mutex);
                // Set last, under the mutex: from here the answer belongs to the caller and the
                // thread no longer touches it. The erase may then destroy the Job if the caller
                // has cancelled it.
                finished->done = true;
                running.erase(running.begin() + static_cast<long>(i));
                break;
            }
        }
        // Waits for socket activity, a libcurl timer, a wake-up or one second. A wake-up sent
        // before the poll begins makes it return at once, so a request queued during this pass is
        // not delayed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.multi = nullptr;
    }
    for (std::shared_ptr<Job> &job : running) Release(multi, *job);
    if (multi) curl_multi_cleanup(multi);
    curl_global_cleanup();
}

}  // namespace

// Checks and copies the request, then queues it; returns its id, or 0 with the reason in why. The
// URL is written anew from the parsed address, so libcurl gets the same reading of it that was
// checked.
int SysStartRequest(const SysRequest &request, std::string &why) {
    NetworkAddress address;
    if (!ReadNetworkRequest(request, address, why)) return 0;
    auto job = std::make_shared<Job>();
    job->request = request;
    job->url = WriteNetworkAddress(address);
    job->loopback = IsLoopbackHost(address.host);
    std::lock_guard<std::mutex> lock(network.mutex);
    if (network.ended) {
        why = "the network has ended";
        return 0;
    }
    if (!network.started) {
        try {
            network.thread = std::thread(Run);
        } catch (const std::system_error &error) {
            why = std::string("cannot start the network's thread: ") + error.what();
            return 0;
        }
        // Set only after the thread exists, so a failed start is tried again at the next request.
        network.started = true;
    }
    int id = network.nextId++;
    network.jobs[id] = job;
    network.incoming.push_back(job);
    Wake();
    return id;
}

// Meant to be polled: while the request runs it returns at once and leaves answer alone. A
// finished answer is moved out and its id forgotten, so a second call for the same id fails with
// "no such request".
SysRequestState SysTakeAnswer(int request, SysAnswer &answer) {
    std::lock_guard<std::mutex> lock(network.mutex);
    auto found = network.jobs.find(request);
    if (found == network.jobs.end()) {
        answer = SysAnswer{};
        answer.why = "no such request";
        return SYS_REQUEST_FAILED;
    }
    Job &job = *found->second;
    if (!job.done) return SYS_REQUEST_RUNNING;
    SysRequestState state = job.state;
    answer = std::move(job.answer);
    network.jobs.erase(found);
    return state;
}

// Returns without waiting for the transfer to stop. The thread's own share keeps the Job alive
// until it sees the flag and releases the handle. Unknown or already taken ids are ignored.
void SysCancelRequest(int request) {
    std::lock_guard<std::mutex> lock(network.mutex);
    auto found = network.jobs.find(request);
    if (found == network.jobs.end()) return;
    found->second->cancelled = true;
    network.jobs.erase(found);
    Wake();
}

// Ends the network for good; a repeated call returns early. Unfinished requests are forgotten, so
// SysTakeAnswer then fails for them.
void SysEndNetwork() {
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        if (network.ended) return;
        network.ended = true;
        network.quitting = true;
        network.jobs.clear();
        network.incoming.clear();
        Wake();
    }
    // Joined outside the lock, since Run must take the mutex to notice quitting; holding it here
    // would deadlock.
    if (network.started) network.thread.join();
}

bool SysCheckNetworkAddress(const std::string &url, std::string &why) {
    NetworkAddress address;
    return ReadNetworkAddress(url, address, why);
}
