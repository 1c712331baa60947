/*
** fdlist_posix.h - what the stand-in programs of the end-to-end tests report about the descriptors
** they were started with.
*/
#ifndef FDLIST_POSIX_H
#define FDLIST_POSIX_H

#include <dirent.h>

#include <cstdlib>
#include <functional>
#include <string>

/*
** The open descriptors above 2 (the one reading the list left out), each as describe gives it, an
** empty text leaving it out; "none" when nothing is left, "unknown" when the list cannot be read.
*/
inline std::string DescriptorList(const std::function<std::string(int)> &describe) {
  DIR *pDir = opendir("/proc/self/fd");
  if (pDir == nullptr) return "unknown";
  std::string list;
  while (struct dirent *pEntry = readdir(pDir)) {
    if (pEntry->d_name[0] == '.') continue;
    int fd = atoi(pEntry->d_name);
    if (fd <= 2 || fd == dirfd(pDir)) continue;
    std::string text = describe(fd);
    if (!text.empty()) list += (list.empty() ? "" : " ") + text;
  }
  closedir(pDir);
  return list.empty() ? "none" : list;
}

#endif
