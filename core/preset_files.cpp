/*
 * Loads and writes preset files, each holding a whole program tree as XML. A load checks and
 * parses the file with no lock held, then swaps the tree into pgmTree and applies it through
 * loadState inside one guarded Entry. A write stores the engine's full state into pgmTree under an
 * Entry, converts it to XML, and writes it outside the lock. presetFolder, presetFiles and
 * presetName are shared by every operation here. Loading from another folder rescans the list, and
 * stepping follows the list's order plus a remembered failed name.
 */
#include "core/preset_files.h"
#include "core/data_manager.h"
#include "core/pgm_manager.h"
#include "core/state_xml.h"

namespace
{
// Logs the message and returns it as a failed Result, so each caller reports and logs in one step.
juce::Result failure(const juce::String& message)
{
    juce::Logger::writeToLog("Kestrun: " + message);
    return juce::Result::fail(message);
}

// Sorts case-insensitively, and names equal but for case fall back to exact comparison. This keeps
// the order fixed for names such as "Pad" and "pad", whatever their order on disk.
void sortNames(juce::StringArray& names)
{
    std::sort(names.begin(), names.end(),
              [](const juce::String& a, const juce::String& b)
              {
                  const int c = a.compareIgnoreCase(b);
                  return c != 0 ? c < 0 : a.compare(b) < 0;
              });
}

// presetFolder may be empty, relative or point at a folder since removed; each of these sends
// callers back to the preset root.
bool isUsableFolderPath(const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path).isDirectory();
}
} // namespace

namespace presets
{
juce::File defaultRoot()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Kestrun")
        .getChildFile("Presets");
}

// Each check runs before the costlier step after it: the size is checked before the whole file is
// read into memory, and the nesting before the recursive XML parser sees the text.
juce::Result readProgramTree(const juce::File& file, juce::ValueTree& tree)
{
    const auto path = file.getFullPathName();
    auto fail = [&](const juce::String& why)
    { return failure("Could not load the preset \"" + path + "\": " + why); };

    if (file.isDirectory())
        return fail("it is a folder, not a preset file.");
    if (!file.existsAsFile())
        return fail("the file does not exist. It may have been moved or deleted.");
    const auto size = file.getSize();
    if (size == 0)
        return fail("the file is empty.");
    // A 40 MB file is 41943040 bytes, over the 33554432 limit, and the message says "40 MB"
    // because the integer division truncates.
    if (size > maxFileBytes)
        return fail("the file is " + juce::String(size / (1024 * 1024)) +
                    " MB, far larger than any program; it is not a Kestrun preset.");

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return fail("the file cannot be read (" + in.getStatus().getErrorMessage() +
                    "). Check its permissions.");
    const auto text = in.readEntireStreamAsString();
    if (!statexml::nestingWithin(text))
        return fail("its elements nest more than " + juce::String(statexml::maxNesting) +
                    " levels deep; it is not a Kestrun program.");

    juce::XmlDocument doc(text);
    auto xml = doc.getDocumentElement();
    if (xml == nullptr)
    {
        const auto why = doc.getLastParseError();
        return fail("the file is not valid XML" +
                    (why.isNotEmpty() ? " (" + why + ")." : juce::String(".")));
    }
    // A tree with another root would later be stored under that root, and the host restore
    // refuses anything but a program: loading it would lose the session.
    if (!xml->hasTagName(KEYS::pgm_node.toString()))
        return fail("its XML holds a \"" + xml->getTagName() +
                    "\" element, not a Kestrun program.");

    auto parsed = juce::ValueTree::fromXml(*xml);
    if (!parsed.isValid())
        return fail("its XML could not be turned into a program.");
    // The caller's tree is assigned only on success; every failure leaves it as it was.
    tree = parsed;
    return juce::Result::ok();
}

juce::Result writeTextSafely(const juce::File& target, const juce::String& text)
{
    const auto path = target.getFullPathName();
    auto fail = [&](const juce::String& why)
    { return failure("Could not write the preset \"" + path + "\": " + why); };

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return fail("the folder does not exist and could not be created.");
    if (target.isDirectory())
        return fail("a folder of that name exists. Choose another name.");

    // The same UTF-8 byte count is written and later compared with the temporary file's size.
    const auto bytes = (juce::int64)text.getNumBytesAsUTF8();
    // A hidden temporary file in the target's folder; an early return lets it be deleted with the
    // object, leaving the target untouched.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return fail("the folder is not writable (" + out.getStatus().getErrorMessage() +
                        "). Check its permissions or choose another folder.");
        const bool written = out.write(text.toRawUTF8(), (size_t)bytes);
        out.flush();
        if (!written || out.getStatus().failed())
            return fail("writing failed (" + out.getStatus().getErrorMessage() +
                        "). The disk may be full; any earlier file of that name is unchanged.");
    }
    // The stream drops a short write without an error (a full disk, a size quota): check the size.
    if (temp.getFile().getSize() != bytes)
        return fail("only part of the program could be written. The disk may be full; any earlier "
                    "file of that name is unchanged.");
    if (!temp.overwriteTargetFileWithTemporary())
        return fail("the new file could not replace the old one; any earlier file of that name is "
                    "unchanged.");
    return juce::Result::ok();
}

juce::StringArray listPresetNames(const juce::File& folder)
{
    juce::StringArray names;
    if (folder.isDirectory())
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, wildcard))
        {
            // The wildcard also matches "X.PGM"; list only names that presetPath can rebuild.
            const auto name = f.getFileNameWithoutExtension();
            // A name is listed only if a file named exactly name plus ".pgm" exists. On a
            // case-sensitive file system, "X.PGM" alone is skipped.
            if (folder.getChildFile(name + extension).existsAsFile())
                names.add(name);
        }
    sortNames(names);
    return names;
}

juce::StringArray listFolderNames(const juce::File& folder)
{
    juce::StringArray names;
    if (folder.isDirectory())
        for (const auto& f : folder.findChildFiles(juce::File::findDirectories, false, "*"))
            names.add(f.getFileName());
    sortNames(names);
    return names;
}
} // namespace presets

// Creates the default root if it is missing, and falls back to the Documents folder when that
// fails. With setFolder the result also becomes the current folder.
juce::File PGM_MANAGER::presetRoot(bool setFolder)
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    auto root = presets::defaultRoot();
    if (!root.isDirectory())
    {
        const auto created = root.createDirectory();
        if (created.failed())
        {
            juce::Logger::writeToLog("Kestrun: could not create the preset folder \"" +
                                     root.getFullPathName() + "\" (" + created.getErrorMessage() +
                                     "); using \"" + documents.getFullPathName() + "\" instead.");
            root = documents;
        }
    }
    if (setFolder)
        presetFolder = root.getFullPathName();
    return root;
}

juce::File PGM_MANAGER::currentPresetFolder()
{
    if (isUsableFolderPath(presetFolder))
        return juce::File(presetFolder);
    return presetRoot(true);
}

bool PGM_MANAGER::scanPresetFolder()
{
    const auto folder = currentPresetFolder();
    presetFiles = presets::listPresetNames(folder);
    presetFolders = presets::listFolderNames(folder);
    // The result tells stepPreset whether there is anything to step through.
    return !presetFiles.isEmpty();
}

juce::File PGM_MANAGER::presetPath(int index)
{
    // The caller passes an index within presetFiles.
    return currentPresetFolder().getChildFile(presetFiles[index] + presets::extension);
}

juce::Result PGM_MANAGER::loadPresetFile(const juce::File& file)
{
    const auto parent = file.getParentDirectory().getFullPathName();
    // Exact comparison: on a case-sensitive file system "Pads" and "pads" are two folders.
    if (parent != presetFolder)
    {
        presetFolder = parent;
        scanPresetFolder();
    }

    juce::ValueTree tree;
    const auto result = presets::readProgramTree(file, tree);
    if (result.failed())
    {
        // Remembering both names lets the next step start from the broken file rather than from
        // the last good one.
        failedPresetName = file.getFileNameWithoutExtension();
        nameAtFailure = presetName;
        return result;
    }

    failedPresetName.clear();
    {
        // The file is read before the lock is taken: a slow disk never holds up a MIDI switch.
        const Entry entry(*this);
        pgmTree = tree;
        loadState(KIND_PRESET, -1);
    }
    presetName = file.getFileNameWithoutExtension();
    // indexOf gives -1 for a name missing from the list, which is clamped to 0.
    presetIndex = juce::jmax(0, presetFiles.indexOf(presetName));
    owner->gui.repaintAll();
    return juce::Result::ok();
}

juce::Result PGM_MANAGER::stepPreset(int direction)
{
    // With an empty list and a rescan that finds nothing, there is nothing to step to, and the
    // step counts as success.
    if (presetFiles.isEmpty() && !scanPresetFolder())
        return juce::Result::ok();

    const int n = presetFiles.size();
    // Example: the list is [A, B, C], A is shown and loading B failed. Then failedPresetName is
    // "B" and nameAtFailure is "A", so the next step starts at B and loads C. Once another load
    // changes presetName, afterFailure is false again.
    const bool afterFailure = failedPresetName.isNotEmpty() && nameAtFailure == presetName;
    const int i = presetFiles.indexOf(afterFailure ? failedPresetName : presetName);
    // The index wraps at both ends: with n = 3 and i = 0, the previous file is (0 + 2) % 3 = 2. A
    // name not in the list gives i = -1, so next yields 0 and previous yields n - 2.
    const int j = direction < 0 ? (i + n - 1) % n : (i + 1) % n;
    return loadPresetFile(presetPath(j));
}

juce::Result PGM_MANAGER::loadPreviousPreset()
{
    return stepPreset(-1);
}

juce::Result PGM_MANAGER::loadNextPreset()
{
    return stepPreset(1);
}

juce::File PGM_MANAGER::presetFileForName(const juce::String& name)
{
    const auto folder = currentPresetFolder();

    // Example: " Bass.PGM " becomes "Bass". The extension test ignores case, and the trims run
    // before and after it is dropped.
    auto fileName = juce::File::createLegalFileName(name.trim());
    if (fileName.endsWithIgnoreCase(presets::extension))
        fileName = fileName.dropLastCharacters((int)std::strlen(presets::extension));
    fileName = fileName.trim();
    // A name made only of dots cannot be used as a file name, so it takes a generated name like an
    // empty one.
    if (fileName.isEmpty() || fileName.containsOnly("."))
    {
        // The first free "Program N".
        for (int k = 1;; ++k)
        {
            fileName = "Program " + juce::String(k);
            if (!folder.getChildFile(fileName + presets::extension).exists())
                break;
        }
    }
    // A file that already exists under the name is returned as is, so the write replaces it.
    return folder.getChildFile(fileName + presets::extension);
}

juce::Result PGM_MANAGER::writePresetFile(const juce::String& name)
{
    const auto target = presetFileForName(name);
    const auto fileName = target.getFileNameWithoutExtension();

    std::unique_ptr<juce::XmlElement> xml;
    {
        // The full store and the XML copy share one lock hold, so no MIDI switch lands between
        // them. The slower disk write happens after the lock is released.
        const Entry entry(*this);
        storeUndoStep(KIND_FULL);
        xml = pgmTree.createXml();
    }
    if (xml == nullptr)
        return failure("Could not write the preset \"" + target.getFullPathName() +
                       "\": the program could not be turned into XML.");

    const auto result = presets::writeTextSafely(target, xml->toString());
    if (result.failed())
        return result;

    // The name, list and index change only after a successful write; the rescan makes a new file
    // findable by indexOf.
    presetName = fileName;
    scanPresetFolder();
    presetIndex = juce::jmax(0, presetFiles.indexOf(presetName));
    owner->gui.repaintAll();
    return juce::Result::ok();
}
