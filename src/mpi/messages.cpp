/*
 * Flattens final words and chunk reports into arrays of 64-bit integers, and moves such arrays
 * between processes. The tag tells the receiver which layout to expect, as the words carry no type
 * of their own. Packing and unpacking must therefore keep the same order and sizes. Blocking sends
 * use the caller's buffer, while Outgoing keeps its own copy of each message until MPI is done
 * with it.
 */
#include "mpi/messages.h"

#include "base/assert.h"

#include <iterator>

namespace {

// toWords and fromWords both rely on this order, with the sums starting at index 4; a new head
// field changes all three places.
constexpr std::size_t finalHead = 4;  // signal, failed, rolled, point
constexpr std::size_t reportEntry = 1 + RollSums::wordCount;  // chunk, sums

}  // namespace

Words FinalWord::toWords() const
{
    Words words{signal, failed ? 1 : 0, rolled, cutShortPoint};
    // The room for the sums must exist first, since they are written straight into the storage.
    words.resize(finalHead + RollSums::wordCount);
    cutShort.toWords(words.data() + finalHead);
    return words;
}

FinalWord FinalWord::fromWords(const Words& words)
{
    QUORVEL_ASSERT(words.size() == finalHead + RollSums::wordCount,
                   "a final message holds its head and one chunk's sums");
    FinalWord word;
    word.signal = static_cast<int>(words[0]);
    word.failed = words[1] != 0;
    word.rolled = words[2];
    word.cutShortPoint = words[3];
    word.cutShort = RollSums::fromWords(words.data() + finalHead);
    return word;
}

Words reportWords(const std::vector<std::pair<long long, RollSums>>& chunks)
{
    Words words;
    words.reserve(chunks.size() * reportEntry);
    for (const auto& [chunk, sums] : chunks) {
        words.push_back(chunk);
        // Grows by one set of sums, then fills those last words, right behind the chunk number.
        words.resize(words.size() + RollSums::wordCount);
        sums.toWords(words.data() + words.size() - RollSums::wordCount);
    }
    return words;
}

std::vector<std::pair<long long, RollSums>> reportedChunks(const Words& words)
{
    QUORVEL_ASSERT(words.size() % reportEntry == 0,
                   "a report holds whole entries of a chunk and its sums");
    std::vector<std::pair<long long, RollSums>> chunks;
    // The second entry's chunk number is at index 1 + wordCount, after the first number and its
    // sums. An empty report gives no chunks.
    for (std::size_t at = 0; at + reportEntry <= words.size(); at += reportEntry)
        chunks.push_back({words[at], RollSums::fromWords(words.data() + at + 1)});
    return chunks;
}

void send(const Words& words, int to, Tag tag)
{
    MPI_Send(words.data(), static_cast<int>(words.size()), MPI_INT64_T, to, tag, MPI_COMM_WORLD);
}

bool receive(int from, Words& words, MPI_Status& status, Wait wait)
{
    // Starts at 1 because MPI_Probe returns only when a message is there and sets no flag; only
    // MPI_Iprobe can clear it.
    int waiting = 1;
    if (wait == Wait::yes)
        MPI_Probe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    else
        MPI_Iprobe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
    if (!waiting)
        return false;
    int count = 0;
    MPI_Get_count(&status, MPI_INT64_T, &count);
    words.assign(static_cast<std::size_t>(count), 0);
    // The source and tag come from the probe, not from `from`, which may be MPI_ANY_SOURCE. That
    // way the message received is the one whose length sized the buffer. A message with no words
    // is received too and returns true.
    MPI_Recv(words.data(), count, MPI_INT64_T, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return true;
}

void Outgoing::send(Words words, int to, Tag tag)
{
    // MPI_Isend may read the words after this function returns, so they are moved into the queue
    // first and sent from there.
    pending.push_back({std::move(words), MPI_REQUEST_NULL});
    Message& message = pending.back();
    MPI_Isend(message.words.data(), static_cast<int>(message.words.size()), MPI_INT64_T, to, tag,
              MPI_COMM_WORLD, &message.request);
}

void Outgoing::collect()
{
    for (auto it = pending.begin(); it != pending.end();) {
        int done = 0;
        MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
        // Erasing frees the words of a completed send; one still under way keeps its place for a
        // later pass.
        it = done ? pending.erase(it) : std::next(it);
    }
}

void Outgoing::finish()
{
    for (Message& message : pending)
        MPI_Wait(&message.request, MPI_STATUS_IGNORE);
    // The buffers may be freed only now that every wait has returned. The waits block, so the
    // receivers must still be taking messages.
    pending.clear();
}
