// The show's picture copies and decodes: a queue of jobs in file order, a few
// worker threads that take them from the front, and the window thread
// settling them from the front, waiting where a job has not finished.
#include "show/showpictures.h"

#include <cstdio>
#include <cstring>

namespace {

// Whether two files hold the same bytes; a file that cannot be read holds none.
bool sameBytes(const char* pathA, const char* pathB) {
    constexpr std::size_t chunk = 4096;
    std::FILE* a = std::fopen(pathA, "rb");
    std::FILE* b = a ? std::fopen(pathB, "rb") : nullptr;
    bool same = a && b;
    std::uint8_t bytesA[chunk];
    std::uint8_t bytesB[chunk];
    while (same) {
        const std::size_t gotA = std::fread(bytesA, 1, chunk, a);
        const std::size_t gotB = std::fread(bytesB, 1, chunk, b);
        same = gotA == gotB && std::memcmp(bytesA, bytesB, gotA) == 0 && !std::ferror(a) && !std::ferror(b);
        if (gotA < chunk)
            break;
    }
    if (a)
        std::fclose(a);
    if (b)
        std::fclose(b);
    return same;
}

// The digest of a file's bytes; false when it cannot be read whole.
bool digestFile(const char* path, PayloadDigest& digest) {
    constexpr std::size_t chunk = 65536;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::uint8_t bytes[chunk];
    std::size_t got = 0;
    while ((got = std::fread(bytes, 1, chunk, file)) > 0)
        addToDigest(digest, bytes, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// A shared slide shows the picture of the slide it shares: the same header
// and colours; the pixel rows stay the owner's, and the player takes them
// from there (pictureSource), however often they come and go.
void sharePicture(SlideRecord& slide, SlideRecord& owner) {
    slide.pictureHeader = owner.pictureHeader;
    std::memcpy(slide.colourTable, owner.colourTable, sizeof slide.colourTable);
    slide.pixelsSize = owner.pixelsSize;
    slide.sharedPicture = &owner;
}

}  // namespace

ShowPictures::ShowPictures(unsigned workers, std::uint64_t budgetBytes)
    : workers_(workers < 1 ? 1 : workers) {
    showPixelCharge = PixelCharge{budgetBytes};
}

ShowPictures::~ShowPictures() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

const ShowPictures::Job* ShowPictures::findTwin(const SlideRecord& slide, const PayloadDigest& digest) const {
    auto [first, last] = decodedByHash_.equal_range(digest.hash);
    for (auto candidate = first; candidate != last; ++candidate) {
        const Job& job = *candidate->second;
        if (job.digest.size == digest.size && sameBytes(job.slide->mediaPath, slide.mediaPath))
            return &job;
    }
    return nullptr;
}

void ShowPictures::add(SlideRecord& slide, CopyOutcome copied, bool whole) {
    // Where the machine has no memory or thread to spare for the bookkeeping,
    // the picture is decoded here and now, in its turn.
    try {
        waitForRoom();
        Job& job = jobs_.emplace_back(
            Job{&slide, jobs_.size(), copied, whole, nullptr, {}, false, DecodeDepth::check, {}, 0, false});
        job.depth = nextDepth();
        ++handed_;
        hand(job);
    } catch (const std::exception&) {
        settleAll();
        Job job{&slide, noIndex, copied, whole, nullptr, {}, false, nextDepth(), {}, 0, false};
        workOn(job);
        sayCopyFailure(job.copied);
        settleDecodedPicture(slide, job.said, job.result, job.depth);
        return;
    }
    settleFinished();
}

void ShowPictures::hand(Job& job) {
    try {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&job);
        }
        // As many threads as there are workers, or as jobs to run when fewer.
        if (threads_.size() < workers_ && threads_.size() < handed_ - finishedCount())
            threads_.emplace_back(&ShowPictures::work, this);
        queued_.notify_one();
    } catch (const std::exception&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty() || queue_.back() != &job)
                return;  // a worker has it
            queue_.pop_back();
        }
        workOn(job);
    }
}

DecodeDepth ShowPictures::nextDepth() {
    const DecodeDepth depth = wholeGiven_ ? DecodeDepth::check : DecodeDepth::whole;
    wholeGiven_ = true;
    return depth;
}

void ShowPictures::takeTwinTurn(Job& job) {
    std::unique_lock<std::mutex> lock(twinMutex_);
    twinTurnTaken_.wait(lock, [&] { return twinTurn_ == job.index; });
    if (job.digested) {
        job.twin = findTwin(*job.slide, job.digest);
        if (!job.twin) {
            try {
                decodedByHash_.emplace(job.digest.hash, &job);
            } catch (const std::exception&) {
                // Its twins, if any, are decoded again.
            }
        }
    }
    ++twinTurn_;
    lock.unlock();
    twinTurnTaken_.notify_all();
}

void ShowPictures::workOn(Job& job) {
    job.digested = job.whole && job.copied == CopyOutcome::copied && digestFile(job.slide->mediaPath, job.digest);
    if (job.index != noIndex)
        takeTwinTurn(job);
    int result = 0;
    if (!job.twin && job.copied != CopyOutcome::stopped) {
        SlideRecord& slide = *job.slide;
        result = decodePictureQuietly(slide, job.said, &showPixelCharge, job.depth);
        slide.pictureOnDemand = job.said.rowsMade;
        // A check that had to be a whole decode keeps nothing.
        if (job.depth == DecodeDepth::check)
            releasePictureRows(slide);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.result = result;
        job.done = true;
        ++finishedCount_;
    }
    finished_.notify_all();
}

bool ShowPictures::settleNext(bool wait) {
    Job& job = jobs_[settled_];
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!job.done && !wait)
            return false;
        finished_.wait(lock, [&] { return job.done; });
    }
    if (job.twin) {
        sharePicture(*job.slide, *job.twin->slide);
        settleDecodedPicture(*job.slide, job.twin->said, job.twin->result, job.twin->depth);
    } else if (job.copied != CopyOutcome::stopped) {
        // What the copy has to say comes before what the picture has.
        sayCopyFailure(job.copied);
        settleDecodedPicture(*job.slide, job.said, job.result, job.depth);
    }
    ++settled_;
    return true;
}

std::size_t ShowPictures::finishedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finishedCount_;
}

void ShowPictures::waitForRoom() {
    const std::size_t room = std::size_t{2} * workers_;
    for (;;) {
        settleFinished();
        std::unique_lock<std::mutex> lock(mutex_);
        if (handed_ - finishedCount_ < room)
            return;
        const std::size_t finished = finishedCount_;
        finished_.wait(lock, [&] { return finishedCount_ != finished; });
    }
}

void ShowPictures::settleFinished() {
    while (settled_ < jobs_.size() && settleNext(false)) {
    }
}

void ShowPictures::settleAll() {
    while (settled_ < jobs_.size())
        settleNext(true);
}

void ShowPictures::work() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = queue_.front();
            queue_.pop_front();
        }
        workOn(*job);
    }
}
