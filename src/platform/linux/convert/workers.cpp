// Converter workers: processes forked before this process converted anything,
// each serving one call at a time over a socket of its own, so that the
// libraries' process-wide state (libvips' error buffer among it) belongs to
// one conversion at a time. A thread of the caller's stands for each worker:
// it takes the next call from a queue shared by all (calls waited for go
// first), sends it, and hands the answer back through a promise.
//
// A worker takes no terminating signal: it goes with the caller, which its
// parent-death signal and the end of its socket both tell it.
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/linux/convert/convert.h"
#include "platform/linux/convert/here.h"
#include "platform/linux/kernel/plugins.h"

namespace {

// Runs conversions in forked child processes and brings their results back through futures.
// start() or one of the worker functions fills a Call and submit() queues it; a thread in work()
// writes it to its worker's socket, where serve() runs the matching Here function and writes the
// answer back. One mutex guards the queue, the stop flag and the counts, while each socket belongs
// to a single thread and needs no lock. Every send function has a receive function that reads the
// same fields in the same order, so the two must change together. Without workers, start() only
// stores the call and take() converts it in this process.
enum class CallKind : std::uint8_t { embed, tell, soundTrack, describe };

// One request and the place for its answer. kind decides which promise is fulfilled: facts for
// tell, picture for describe, medium for embed and soundTrack. The fields a kind has no use for
// keep their defaults but are sent all the same, so that every request has one form on the socket.
struct Call {
    CallKind kind = CallKind::embed;
    std::string path;
    MediumUse use = MediumUse::slideMedia;
    ConvertOptions options;
    double leadSeconds = 0;
    std::promise<EmbeddedMedium> medium;
    std::promise<MediumFacts> facts;
    std::promise<PictureFacts> picture;
};

// Whole messages over a socket: false when the other end is gone.
bool sendAll(int socket, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a worker that has gone into an error return; otherwise
        // SIGPIPE would by default end the whole calling process.
        const ssize_t sent = send(socket, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int socket, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(socket, at, size, MSG_WAITALL);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the other end has closed, which counts as failure even between messages:
        // serve() learns this way that it should leave.
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

template <typename Value>
bool sendValue(int socket, const Value& value) {
    // The bytes go out as they lie in memory, which both ends read alike because a worker is a
    // fork of the same program. A string or vector would send only its pointers, hence the check.
    static_assert(std::is_trivially_copyable_v<Value>);
    return sendAll(socket, &value, sizeof value);
}

template <typename Value>
bool receiveValue(int socket, Value& value) {
    static_assert(std::is_trivially_copyable_v<Value>);
    return receiveAll(socket, &value, sizeof value);
}

bool sendText(int socket, const std::string& text) {
    // The length goes first, as the stream has no message borders: "a.png" travels as 8 bytes
    // holding 5, then its 5 characters. An empty text is the 8 bytes alone.
    return sendValue(socket, static_cast<std::uint64_t>(text.size())) && sendAll(socket, text.data(), text.size());
}

bool receiveText(int socket, std::string& text) {
    std::uint64_t size = 0;
    if (!receiveValue(socket, size))
        return false;
    text.resize(size);
    return receiveAll(socket, text.data(), size);
}

bool sendTexts(int socket, const std::vector<std::string>& texts) {
    if (!sendValue(socket, static_cast<std::uint64_t>(texts.size())))
        return false;
    for (const std::string& text : texts) {
        if (!sendText(socket, text))
            return false;
    }
    return true;
}

bool receiveTexts(int socket, std::vector<std::string>& texts) {
    std::uint64_t count = 0;
    if (!receiveValue(socket, count))
        return false;
    // Resizing to the count drops whatever the vector held, so a count of 0 leaves it empty. Each
    // element is then filled in place.
    texts.resize(count);
    for (std::string& text : texts) {
        if (!receiveText(socket, text))
            return false;
    }
    return true;
}

bool sendMedium(int socket, const EmbeddedMedium& medium) {
    // The chain stops at the first failed send. The receiver is then left with part of an answer,
    // which it must not use; work() fulfils a promise only after the whole of it has been read.
    return sendValue(socket, medium.ok) && sendValue(socket, medium.kind) && sendValue(socket, medium.unchanged) &&
           sendValue(socket, medium.size) && sendValue(socket, static_cast<std::uint64_t>(medium.bytes.size())) &&
           sendAll(socket, medium.bytes.data(), medium.bytes.size()) && sendTexts(socket, medium.notes) &&
           sendTexts(socket, medium.warnings) && sendText(socket, medium.error);
}

bool receiveMedium(int socket, EmbeddedMedium& medium) {
    std::uint64_t bytes = 0;
    if (!receiveValue(socket, medium.ok) || !receiveValue(socket, medium.kind) ||
        !receiveValue(socket, medium.unchanged) || !receiveValue(socket, medium.size) || !receiveValue(socket, bytes))
        return false;
    // The byte count comes just before the bytes, so the vector has its full size before they are
    // read into it. An unchanged medium without bytes passes with a count of 0.
    medium.bytes.resize(bytes);
    return receiveAll(socket, medium.bytes.data(), bytes) && receiveTexts(socket, medium.notes) &&
           receiveTexts(socket, medium.warnings) && receiveText(socket, medium.error);
}

bool sendFacts(int socket, const MediumFacts& facts) {
    return sendValue(socket, facts.content) && sendValue(socket, facts.videoSeconds) &&
           sendText(socket, facts.refusal);
}

bool receiveFacts(int socket, MediumFacts& facts) {
    return receiveValue(socket, facts.content) && receiveValue(socket, facts.videoSeconds) &&
           receiveText(socket, facts.refusal);
}

bool sendPicture(int socket, const PictureFacts& facts) {
    return sendValue(socket, facts.ok) && sendValue(socket, facts.width) && sendValue(socket, facts.height) &&
           sendText(socket, facts.taken) && sendText(socket, facts.place) && sendText(socket, facts.title);
}

bool receivePicture(int socket, PictureFacts& facts) {
    return receiveValue(socket, facts.ok) && receiveValue(socket, facts.width) && receiveValue(socket, facts.height) &&
           receiveText(socket, facts.taken) && receiveText(socket, facts.place) && receiveText(socket, facts.title);
}

// The options field by field. A field added to ConvertOptions must be sent
// here too, or the workers convert without it: the size says when one was.
static_assert(sizeof(ConvertOptions) == 120, "ConvertOptions changed: send each of its fields in sendOptions and "
                                            "receive it in receiveOptions");

bool sendOptions(int socket, const ConvertOptions& options) {
    // The fields go one at a time because pairedWith and caption are texts of varying length.
    // receiveOptions relies on exactly this order.
    return sendValue(socket, options.maxWidth) && sendValue(socket, options.maxHeight) &&
           sendValue(socket, options.keepCodecs) && sendValue(socket, options.screenWidth) &&
           sendValue(socket, options.screenHeight) && sendValue(socket, options.room) &&
           sendValue(socket, options.maxUpscale) && sendValue(socket, options.blurFill) &&
           sendText(socket, options.pairedWith) && sendText(socket, options.caption) &&
           sendValue(socket, options.captionOnRight);
}

bool receiveOptions(int socket, ConvertOptions& options) {
    return receiveValue(socket, options.maxWidth) && receiveValue(socket, options.maxHeight) &&
           receiveValue(socket, options.keepCodecs) && receiveValue(socket, options.screenWidth) &&
           receiveValue(socket, options.screenHeight) && receiveValue(socket, options.room) &&
           receiveValue(socket, options.maxUpscale) && receiveValue(socket, options.blurFill) &&
           receiveText(socket, options.pairedWith) && receiveText(socket, options.caption) &&
           receiveValue(socket, options.captionOnRight);
}

// A worker's life: a call, its answer, until the caller's end of the socket
// closes.
[[noreturn]] void serve(int socket) {
    for (;;) {
        CallKind kind{};
        std::string path;
        MediumUse use{};
        ConvertOptions options;
        double leadSeconds = 0;
        // An idle worker waits in the first of these reads. The order is the one work() sends in:
        // kind, path, use, options, leadSeconds.
        if (!receiveValue(socket, kind) || !receiveText(socket, path) || !receiveValue(socket, use) ||
            !receiveOptions(socket, options) || !receiveValue(socket, leadSeconds))
            _exit(0);
        bool answered = false;
        switch (kind) {
            case CallKind::embed:
                // The Here functions convert in this very process. The worker holds no other call
                // meanwhile, as the next request is read only after this answer is sent.
                answered = sendMedium(socket, embedMediumHere(path, use, options));
                break;
            case CallKind::tell:
                answered = sendFacts(socket, tellMediumHere(path));
                break;
            case CallKind::soundTrack:
                answered = sendMedium(socket, embedSoundTrackHere(path, leadSeconds));
                break;
            case CallKind::describe:
                answered = sendPicture(socket, describePictureHere(path));
                break;
        }
        // A half-sent answer cannot be taken back, and the stream would be out of step for the
        // next call, so the worker ends.
        if (!answered)
            _exit(0);
    }
}

// Not owned: the ConvertWorkers object that set it clears it in its destructor. It is set after
// the last fork, so it stays null in the workers.
ConvertWorkers::State* running = nullptr;

}  // namespace

// State shared by the caller and the threads. The list of workers is complete before the first
// thread starts and does not change afterwards, so it is read without the mutex.
struct ConvertWorkers::State {
    struct Worker {
        pid_t pid = -1;
        int socket = -1;
    };
    std::vector<Worker> workers;
    std::vector<std::thread> threads;

    // Guards queue, stopping, alive and busy. The maps and the counter further down are used
    // without it, so start() and take() must not run at the same time on one object.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Call>> queue;
    bool stopping = false;
    // Workers that can still answer; it falls by one as a thread gives up on its worker, and at 0
    // submit() refuses new calls.
    int alive = 0;
    // Calls taken from the queue and not yet finished; the destructor reads it to learn whether a
    // worker may be in the middle of one.
    int busy = 0;

    // The conversions started, by the number start() gave.
    std::map<std::size_t, std::future<EmbeddedMedium>> started;
    std::map<std::size_t, std::shared_ptr<Call>> deferred;  // without workers: made when taken
    std::size_t nextStarted = 0;

    // Queues the call (first when it is waited for) and tells a worker.
    void submit(const std::shared_ptr<Call>& call, bool first) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Checked under the same lock that the last thread holds while it empties the queue,
            // so no call can slip in afterwards and wait for ever.
            if (alive == 0) {
                fail(*call, "no converter is left to convert it");
                return;
            }
            if (first)
                queue.push_front(call);
            else
                queue.push_back(call);
        }
        wake.notify_one();
    }

    // Fulfils the promise without a worker's answer, so that whoever waits on the future wakes up.
    // Facts and picture facts come back with their default values and without the reason; only a
    // medium carries it, in its error. A promise takes one value, so this must not follow an
    // answer already handed on.
    static void fail(Call& call, const std::string& why) {
        if (call.kind == CallKind::tell) {
            call.facts.set_value({});
            return;
        }
        if (call.kind == CallKind::describe) {
            call.picture.set_value({});
            return;
        }
        EmbeddedMedium medium;
        medium.error = call.path + " cannot be converted: " + why;
        call.medium.set_value(std::move(medium));
    }

    // What a worker's thread does: the calls, one at a time, until the
    // workers stop or this one is gone.
    void work(std::size_t index) {
        const Worker worker = workers[index];
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Stopping is looked at before the queue, so calls still queued at shutdown are
                // not begun.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                call = std::move(queue.front());
                queue.pop_front();
                ++busy;
            }
            const bool sent = sendValue(worker.socket, call->kind) && sendText(worker.socket, call->path) &&
                              sendValue(worker.socket, call->use) && sendOptions(worker.socket, call->options) &&
                              sendValue(worker.socket, call->leadSeconds);
            // Stays false when the request could not be sent or the answer broke off; both mean
            // the worker is lost, and the call is not tried again elsewhere.
            bool answered = false;
            if (sent && call->kind == CallKind::tell) {
                MediumFacts facts;
                answered = receiveFacts(worker.socket, facts);
                if (answered)
                    call->facts.set_value(std::move(facts));
            } else if (sent && call->kind == CallKind::describe) {
                PictureFacts facts;
                answered = receivePicture(worker.socket, facts);
                if (answered)
                    call->picture.set_value(std::move(facts));
            } else if (sent) {
                EmbeddedMedium medium;
                answered = receiveMedium(worker.socket, medium);
                if (answered)
                    call->medium.set_value(std::move(medium));
            }
            std::unique_lock<std::mutex> lock(mutex);
            --busy;
            if (answered)
                continue;
            // The worker is gone: ended by a signal (a library's crash, the
            // system's want of memory), or the workers are being stopped.
            lock.unlock();
            int status = 0;
            std::string why = "its converter ended unexpectedly";
            // The lock is released by now, because this waits until the process has really ended,
            // and the other threads need the mutex meanwhile. A worker that left through _exit
            // gives no signal number and keeps the general message.
            if (waitpid(worker.pid, &status, 0) == worker.pid && WIFSIGNALED(status))
                why = "its converter was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
            fail(*call, why);
            lock.lock();
            // The last thread to leave fails the calls still queued, as no thread remains to take
            // them and their callers would never wake. With other workers alive the queue is left
            // to them.
            if (--alive == 0) {
                for (const std::shared_ptr<Call>& waiting : queue)
                    fail(*waiting, "no converter is left to convert it");
                queue.clear();
            }
            return;
        }
    }
};

// Leaves the object without workers when fewer than two are asked for, when another object's
// workers already run, or when the plugin is loaded. Calls started on it are then converted in
// take().
ConvertWorkers::ConvertWorkers(int count) : state_(std::make_unique<State>()) {
    // A process that has converted already holds the libraries' threads,
    // which a forked worker would lack; its calls stay here.
    if (count < 2 || running || platform::pluginLoaded("convert.so"))
        return;
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
        int ends[2];
        // Running out of sockets or processes is no error: with 4 asked for and the third failing,
        // 2 workers serve.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have ended before prctl took effect, and then no signal would come. A
            // changed parent id shows that.
            if (getppid() != parent)
                _exit(0);
            // Ctrl+C reaches every process in the terminal's foreground group, workers included.
            // Ignoring it leaves the caller to decide when they end.
            for (int number : {SIGINT, SIGTERM, SIGHUP})
                signal(number, SIG_IGN);
            // The fork copied the caller's ends of the earlier workers' sockets. Kept open here,
            // they would hide the caller's closing from those workers, which would then wait on.
            for (const State::Worker& other : state_->workers)
                close(other.socket);
            close(ends[0]);
            serve(ends[1]);
        }
        // Closed before the next fork, so that the worker alone holds its end. Only then does its
        // death show as the end of the stream in the thread reading from it.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            break;
        }
        state_->workers.push_back({pid, ends[0]});
    }
    state_->alive = static_cast<int>(state_->workers.size());
    // Threads start only after the last fork: a child has just the thread that forked, and a mutex
    // held by another at that moment would stay locked in it.
    for (std::size_t i = 0; i < state_->workers.size(); ++i)
        state_->threads.emplace_back([this, i] { state_->work(i); });
    if (!state_->workers.empty())
        running = state_.get();
}

ConvertWorkers::~ConvertWorkers() {
    // Compared first, as an object without workers must not clear the pointer of the one that has
    // them.
    if (running == state_.get())
        running = nullptr;
    bool interrupted = false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex, or a thread that has just found nothing to do could miss the
        // wake-up and sleep on, and the join below would not return.
        state_->stopping = true;
        interrupted = state_->busy > 0;
    }
    state_->wake.notify_all();
    // A conversion still running is of no more use: its worker goes now, and
    // its thread hears so.
    if (interrupted) {
        // A thread waiting for an answer sits in recv and does not see stopping; the end of its
        // worker closes the socket and releases it.
        for (const State::Worker& worker : state_->workers)
            kill(worker.pid, SIGKILL);
    }
    // Joined before the sockets are closed, because the threads still use them. Closing then ends
    // the idle workers, and waitpid collects them.
    for (std::thread& thread : state_->threads)
        thread.join();
    for (const State::Worker& worker : state_->workers) {
        close(worker.socket);
        waitpid(worker.pid, nullptr, 0);
    }
}

// 1 stands for this process converting by itself. Workers that have died since still count, as the
// list is not shortened.
int ConvertWorkers::count() const {
    return state_->workers.empty() ? 1 : static_cast<int>(state_->workers.size());
}

std::size_t ConvertWorkers::start(const std::string& path, MediumUse use, const ConvertOptions& options) {
    auto call = std::make_shared<Call>();
    call->path = path;
    call->use = use;
    call->options = options;
    const std::size_t number = state_->nextStarted++;
    if (state_->workers.empty()) {
        // No future is made here; take() looks in deferred first and converts on its caller's
        // thread.
        state_->deferred[number] = std::move(call);
        return number;
    }
    state_->started[number] = call->medium.get_future();
    state_->submit(call, false);
    return number;
}

EmbeddedMedium ConvertWorkers::take(std::size_t started) {
    if (auto deferred = state_->deferred.find(started); deferred != state_->deferred.end()) {
        const std::shared_ptr<Call> call = std::move(deferred->second);
        state_->deferred.erase(deferred);
        return embedMediumHere(call->path, call->use, call->options);
    }
    auto found = state_->started.find(started);
    if (found == state_->started.end()) {
        EmbeddedMedium medium;
        medium.error = "no such conversion";
        return medium;
    }
    // Blocks until a worker has answered or the call has failed. The entry is erased next, so a
    // number can be taken once and a second try gets "no such conversion".
    EmbeddedMedium medium = found->second.get();
    state_->started.erase(found);
    return medium;
}

ConvertWorkers::State* runningWorkers() {
    return running;
}

EmbeddedMedium workerEmbed(ConvertWorkers::State& workers, const std::string& path, MediumUse use,
                           const ConvertOptions& options) {
    auto call = std::make_shared<Call>();
    call->path = path;
    call->use = use;
    call->options = options;
    std::future<EmbeddedMedium> answer = call->medium.get_future();
    // Put at the front, since this thread blocks on the answer: with a and b queued, c goes before
    // both, and a d waited for after that goes before c.
    workers.submit(call, true);
    return answer.get();
}

MediumFacts workerTell(ConvertWorkers::State& workers, const std::string& path) {
    auto call = std::make_shared<Call>();
    call->kind = CallKind::tell;
    call->path = path;
    std::future<MediumFacts> answer = call->facts.get_future();
    workers.submit(call, true);
    return answer.get();
}

EmbeddedMedium workerSoundTrack(ConvertWorkers::State& workers, const std::string& path, double leadSeconds) {
    auto call = std::make_shared<Call>();
    call->kind = CallKind::soundTrack;
    call->path = path;
    call->leadSeconds = leadSeconds;
    // Shares the medium promise with embed, so a lost worker is reported in the medium's error
    // here too.
    std::future<EmbeddedMedium> answer = call->medium.get_future();
    workers.submit(call, true);
    return answer.get();
}

PictureFacts workerDescribe(ConvertWorkers::State& workers, const std::string& path) {
    auto call = std::make_shared<Call>();
    call->kind = CallKind::describe;
    call->path = path;
    std::future<PictureFacts> answer = call->picture.get_future();
    workers.submit(call, true);
    return answer.get();
}

int processorCount() {
    // Counts the processors this process may run on, not those the machine has: held to 2 of 8, it
    // gives 2. When the set cannot be read the answer is 1, and it is never less.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}
