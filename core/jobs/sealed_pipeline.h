// How the sealed container's content moves: in batches of chunks with two
// buffers each way, the next batch read and the previous one written on
// threads of their own while the current one is sealed or opened, and a
// batch's chunks opened on two threads at once.
#pragma once

#include "core/jobs/sealed_records.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qvr {

namespace sealed {

// Chunks handled together: 32 chunks of the usual 64 KiB keep two threads
// busy with four buffers of 2 MiB; larger chunks make smaller batches, so
// that the buffers never exceed four times kBatchBytes or four chunks.
inline constexpr std::size_t kBatchChunks = 32;
inline constexpr std::size_t kBatchBytes = kBatchChunks * kSealChunkSize;
std::size_t BatchChunks(std::size_t chunkSize);

// A thread that runs the tasks handed to it in turn. Finish waits until all
// are done and raises the first error, if any; Wait waits and drops it (for
// clean-up). The thread lives as long as the work, so a task costs a
// hand-over, not a thread start.
class TWorker {
public:
    TWorker();
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    void Start(std::function<void()> task);
    void Finish();
    void Wait();

private:
    void Loop();

    std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fDone;
    std::deque<std::function<void()>> fTasks;
    std::exception_ptr fError;
    bool fBusy = false;
    bool fQuit = false;
    std::thread fThread; // last: starts once the rest is set up
};

// A buffer whose contents are wiped when it goes (plaintext, stream states).
class TWipedBuffer {
public:
    explicit TWipedBuffer(std::size_t size);
    ~TWipedBuffer();
    TWipedBuffer(const TWipedBuffer&) = delete;
    TWipedBuffer& operator=(const TWipedBuffer&) = delete;
    std::uint8_t* data() { return fData.get(); }
    std::size_t size() const { return fSize; }

private:
    std::unique_ptr<std::uint8_t[]> fData;
    std::size_t fSize;
};

// The two buffers each way and the threads that fill and empty them.
// Whatever way the work ends, the threads are waited for and the plaintext
// wiped.
class TPipeline {
public:
    TPipeline(std::size_t chunkSize);
    ~TPipeline();
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    std::size_t Chunks() const { return fChunks; } // chunks per batch
    std::uint8_t* Plain(std::size_t batch) { return fPlain[batch % 2]->data(); }
    std::uint8_t* Sealed(std::size_t batch) { return fSealed[batch % 2]->data(); }
    std::size_t PlainBytes() const { return fPlain[0]->size(); }
    std::size_t SealedBytes() const { return fSealed[0]->size(); }

    // Starts reading count bytes from in into p; a short read calls
    // shortRead, which throws (without one, a short read is the end of a
    // stream and ReadDone gives what came).
    void ReadAhead(TInputFile& in, std::uint8_t* p, std::size_t count, std::function<void()> shortRead);
    // Waits for the batch being read (raising its error, if any); its byte
    // count.
    std::size_t ReadDone();
    // Hands a finished batch to the writer once the previous one is written
    // (raising its error, if any); the buffer must stay untouched until then.
    void WriteBehind(TDCP_stream& out, const std::uint8_t* p, std::size_t count);
    void FinishWriting();

private:
    std::size_t fChunks;
    std::array<std::unique_ptr<TWipedBuffer>, 2> fPlain;
    std::array<std::unique_ptr<TWipedBuffer>, 2> fSealed;
    TWorker fReader;
    TWorker fWriter;
    std::size_t fReadBytes = 0; // the batch being read
};

// Opens the chunks of a batch on the calling thread and a worker. The chunks
// are taken one at a time, so that a worker that starts late (the machine is
// busy) leaves its share to the caller, which then waits only for the chunks
// the worker took. A take names the batch's number: a task that runs after
// its batch is done takes nothing from the next one.
class TChunkOpener {
public:
    void Open(TChunk* chunks, std::size_t count);

private:
    bool Take(std::uint32_t batch, std::size_t count, std::size_t& index);
    void Work(TChunk* chunks, std::size_t count, std::uint32_t batch);

    std::uint32_t fBatch = 0;
    std::atomic<std::uint64_t> fNext{0}; // the batch's number, then the next chunk's index
    std::atomic<std::uint32_t> fDone{0};  // chunks of the batch opened
    TWorker fHelper;                      // last: its tasks use the members above
};

} // namespace sealed

} // namespace qvr
