// What a discovery cannot do with less: the bare work on one thread, with no record made, no check
// and no thread handed anything. The discovery benchmarks measure the program against it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <plist/plist.h>
#include <simdjson.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zendry::bench {

namespace detail {

// Reads and parses the Info.plist of every "*.app" under `folder`, `levels` folder levels deep.
inline int readBundlesUnder(const std::string &folder, int levels) {
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int read = 0;
    std::string buffer;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + '/' + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
            const int fd = ::open((path + "/Contents/Info.plist").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                buffer.resize(size_t(st.st_size));
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                plist_t root = nullptr;
                if (n > 0) plist_from_memory(buffer.data(), uint32_t(n), &root);
                if (root) {
                    ++read;
                    plist_free(root);
                }
            }
            ::close(fd);
        } else if (levels > 1 && e->d_type == DT_DIR) {
            read += readBundlesUnder(path, levels - 1);
        }
    }
    ::closedir(dir);
    return read;
}

} // namespace detail

// The walk of an applications folder (three levels, as the scanner goes) and a read and parse of
// each bundle's Info.plist; the number of plists read.
inline int bareReadBundles(const QString &folder) { return detail::readBundlesUnder(QFile::encodeName(folder).toStdString(), 3); }

// A parse of the whole index (padded) by a parser that is kept from one parse to the next.
inline bool bareParse(simdjson::dom::parser &parser, const QByteArray &index) {
    simdjson::dom::element root;
    return parser.parse(index.constData(), size_t(index.size()), false).get(root) == simdjson::SUCCESS;
}

} // namespace zendry::bench
