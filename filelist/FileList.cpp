#include "filelist/FileList.h"

namespace FileListing {

void MemoryFileList::Remove(int i)
{
    if (i < 1 || i > Count())
        return;
    m_items.removeAt(i - 1);
    if (m_selected > Count())
        m_selected = 0;
}

void MemoryFileList::Clear()
{
    m_items.clear();
    m_selected = 0;
}

} // namespace FileListing
