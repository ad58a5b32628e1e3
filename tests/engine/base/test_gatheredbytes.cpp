#include "gatheredbytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What a file of the size holds after the writes below.
std::vector<char> oExpected(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>((i * 131 + 7) & 255);
    if (size >= 8)
        for (size_t i = 0; i < 8; i++)
            bytes[i] = static_cast<char>('A' + i);
    return bytes;
}

std::vector<char> oFileBytes(int fd)
{
    std::vector<char> bytes;
    char buffer[65536];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// Files small and large, written as the writers write them: in pieces, then
// a header written again at the start, which they reach by a seek. Past the
// memory's share the bytes go to a file of their own, and every byte comes
// out as written, at its place or as a stream.
TEST(GatheredBytes, EveryByteComesOutAsWrittenInMemoryOrNot)
{
    const size_t memory = GatheredBytes::kMemoryBytes;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{5000}, memory, memory + 1, 3 * memory + 12345}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::vector<char> wanted = oExpected(size);
        GatheredBytes gathered;
        FILE *stream = gathered.poOpenStream();
        ASSERT_NE(stream, nullptr);
        std::vector<char> plain(wanted);
        if (size >= 8)
            for (size_t i = 0; i < 8; i++)
                plain[i] = 0;
        for (size_t at = 0; at < size;) {
            const size_t piece = size - at < 70001 ? size - at : 70001;
            ASSERT_EQ(fwrite(plain.data() + at, 1, piece, stream), piece);
            at += piece;
        }
        EXPECT_EQ(ftell(stream), static_cast<long>(size));
        if (size >= 8) {
            ASSERT_EQ(fseek(stream, 0, SEEK_SET), 0);
            ASSERT_EQ(fwrite("ABCDEFGH", 1, 8, stream), 8u);
            ASSERT_EQ(fseek(stream, 0, SEEK_END), 0);
        }
        ASSERT_EQ(fclose(stream), 0);
        EXPECT_EQ(gathered.iSize(), size);
        EXPECT_EQ(gathered.bInMemory(), size <= memory);

        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(gathered.bWriteTo(fileno(file), true));
        EXPECT_TRUE(oFileBytes(fileno(file)) == wanted);
        fclose(file);

        // As a stream: from where the file stands, after what it held.
        file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(write(fileno(file), "xyz", 3), 3);
        ASSERT_TRUE(gathered.bWriteTo(fileno(file), false));
        std::vector<char> streamed = {'x', 'y', 'z'};
        streamed.insert(streamed.end(), wanted.begin(), wanted.end());
        EXPECT_TRUE(oFileBytes(fileno(file)) == streamed);
        fclose(file);
    }
}

// A seek past the end leaves zeros, as a file does; a new stream starts
// afresh.
TEST(GatheredBytes, AGapIsZerosAndANewStreamStartsAfresh)
{
    GatheredBytes gathered;
    FILE *stream = gathered.poOpenStream();
    ASSERT_NE(stream, nullptr);
    fputs("ab", stream);
    ASSERT_EQ(fseek(stream, 5, SEEK_SET), 0);
    fputs("c", stream);
    ASSERT_EQ(fclose(stream), 0);
    FILE *file = tmpfile();
    ASSERT_TRUE(gathered.bWriteTo(fileno(file), true));
    EXPECT_TRUE(oFileBytes(fileno(file)) == std::vector<char>({'a', 'b', 0, 0, 0, 'c'}));
    fclose(file);

    stream = gathered.poOpenStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(fclose(stream), 0);
    EXPECT_EQ(gathered.iSize(), 0u);
}

} // namespace
