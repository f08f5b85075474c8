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
// The window thread copies each picture into its temporary file, in file
// order (so that a disk that fills up fails the same pictures as a copy of
// one after the other would), and walks on; the worker that takes the
// picture reads the file back for its digest and then decodes it. The
// workers take the pictures in file order, and the loader reads on while at
// most twice as many pictures as there are workers wait or are being worked
// on; a picture that takes long holds up only its own settling, not the
// pictures after it. A picture whose payload has the same bytes as an
// earlier one is not decoded again: its slide shares the earlier slide's
// picture (sharedPicture) and gets the same messages and a palette of its
// own. Which pictures are twins is settled in file order, each picture after
// the ones before it. A copy that failed says so when its picture is
// settled, before the picture's own messages. Each picture's rows are
// charged to the budget alone.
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
#include "show/payloadcopy.h"
#include "show/showfile.h"

class ShowPictures {
  public:
    // workers: at least 1. budgetBytes: what one picture's rows may take; it
    // becomes the show's charge (showPixelCharge).
    ShowPictures(unsigned workers, std::uint64_t budgetBytes);
    // Waits for the decodes still running; what is not settled stays unsaid.
    ~ShowPictures();
    ShowPictures(const ShowPictures&) = delete;
    ShowPictures& operator=(const ShowPictures&) = delete;

    // slide's media file has been written, as copied says: decodes it, or,
    // when the payload was copied whole and an earlier whole payload has the
    // same bytes, lets slide share that picture. Waits first, settling, while
    // twice as many pictures as there are workers are queued or being worked
    // on.
    void add(SlideRecord& slide, CopyOutcome copied, bool whole);
    // Gives the decoded pictures to their slides, in file order, as far as
    // the decodes have finished.
    void settleFinished();
    // Waits for every decode and gives all pictures to their slides.
    void settleAll();

  private:
    struct Job {
        SlideRecord* slide;
        std::size_t index;  // in jobs_; noIndex for a picture decoded outside them
        CopyOutcome copied;
        bool whole;  // the payload was all there: twins are looked for
        const Job* twin;  // the earlier picture with the same bytes; null when decoded here
        PayloadDigest digest;
        bool digested;      // digest holds the whole payload's bytes
        DecodeDepth depth;  // whole for the picture whose rows are held
        DecoderMessages said;
        int result;
        bool done;  // under mutex_
    };
    static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

    const Job* findTwin(const SlideRecord& slide, const PayloadDigest& digest) const;
    // Queues the job for a worker, starting one when needed; where no worker
    // can be had, works on it here.
    void hand(Job& job);
    // Takes the digest, settles the job's twin in its turn, decodes unless
    // it has one, and marks it done.
    void workOn(Job& job);
    // After every earlier job: finds the job's twin, or lets later ones find it.
    void takeTwinTurn(Job& job);
    // Settles what has finished, then waits while as many jobs as the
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

    // The twins' turns: the jobs before twinTurn_ have had theirs. The map is
    // touched only by the job whose turn it is.
    std::mutex twinMutex_;
    std::condition_variable twinTurnTaken_;
    std::size_t twinTurn_ = 0;  // under twinMutex_
    std::unordered_multimap<std::uint64_t, const Job*> decodedByHash_;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;  // under mutex_
    bool closing_ = false;    // under mutex_
    std::size_t finishedCount_ = 0;  // decodes finished, ever; under mutex_
    std::vector<std::thread> threads_;
};
