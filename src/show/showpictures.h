// The pictures of a show being loaded: decoded on worker threads while the
// loader reads on, and given to their slides on the window thread strictly in
// file order, so that the messages, their order, the palettes and every pixel
// are what decoding each picture in turn on the window thread would give.
//
// The show's first picture is decoded whole and its rows are held for the
// first slide; every other picture is checked (picture/decoder.h): the check
// says what a whole decode would say and fills the header, and the rows are
// made when the slide comes (pictureOnDemand). So the load holds one picture,
// whatever the show's length.
//
// The workers take the pictures in file order, and the loader reads on while
// at most twice as many pictures as there are workers wait or are being
// decoded; a picture that takes long holds up only its own settling, not the
// pictures after it. A picture whose payload has the same
// bytes as an earlier one is not decoded again: its slide shares the earlier
// slide's picture (sharedPicture) and gets the same messages and a palette of
// its own. Each picture's rows are charged to the budget alone.
//
// Every function is for the window thread; the workers touch only the picture
// fields of the slides handed to them, until those are given back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "picture/decoder.h"
#include "show/showfile.h"

// What finds a payload's twins: its size and a digest of its bytes.
struct PayloadDigest {
    std::int32_t size = 0;
    std::uint64_t hash = 0;
};
// Adds the next bytes of a payload to its digest.
void addToDigest(PayloadDigest& digest, const std::uint8_t* bytes, std::size_t count);

class ShowPictures {
  public:
    // workers: at least 1. budgetBytes: what one picture's rows may take; it
    // becomes the show's charge (showPixelCharge).
    ShowPictures(unsigned workers, std::uint64_t budgetBytes);
    // Waits for the decodes still running; what is not settled stays unsaid.
    ~ShowPictures();
    ShowPictures(const ShowPictures&) = delete;
    ShowPictures& operator=(const ShowPictures&) = delete;

    // slide's media file has been written: decodes it, or, when digest is
    // given and an earlier whole payload has the same bytes, lets slide share
    // that picture. Waits first, settling, while twice as many pictures as
    // there are workers are queued or being decoded.
    void add(SlideRecord& slide, const PayloadDigest* digest);
    // Gives the decoded pictures to their slides, in file order, as far as
    // the decodes have finished.
    void settleFinished();
    // Waits for every decode and gives all pictures to their slides.
    void settleAll();

  private:
    struct Job {
        SlideRecord* slide;
        const Job* twin;  // the earlier picture with the same bytes; null when decoded here
        PayloadDigest digest;
        DecodeDepth depth;  // whole for the picture whose rows are held
        DecoderMessages said;
        int result;
        bool done;  // under mutex_
    };

    const Job* findTwin(const SlideRecord& slide, const PayloadDigest& digest) const;
    // Lets later twins find the job's picture.
    void remember(const Job& job);
    // Queues the job for a worker, starting one when needed; where no worker
    // can be had, decodes it here.
    void hand(Job& job);
    // Decodes the job on the calling thread and marks it done.
    void decode(Job& job);
    // Settles what has finished, then waits while as many decodes as the
    // workers can keep busy are waiting or running.
    void waitForRoom();
    std::size_t finishedCount();
    // Settles the next job in file order; waits for it unless wait is false,
    // and then returns false when it has not finished.
    bool settleNext(bool wait);
    void work();

    // The first picture is decoded whole, every later one checked.
    DecodeDepth nextDepth();

    const unsigned workers_;
    std::deque<Job> jobs_;  // every picture of the load, in file order
    std::size_t settled_ = 0;
    std::size_t handed_ = 0;   // handed to the workers, ever
    bool wholeGiven_ = false;
    std::unordered_multimap<std::uint64_t, const Job*> decodedByHash_;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;  // under mutex_
    bool closing_ = false;    // under mutex_
    std::size_t finishedCount_ = 0;  // decodes finished, ever; under mutex_
    std::vector<std::thread> threads_;
};
