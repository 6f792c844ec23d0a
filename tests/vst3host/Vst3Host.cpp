// A small VST 3 host for the Wine checks: it finds the plug-ins in a VST 3 folder as hosts do, loads
// each, and runs its audio effects through what a host does with them (instantiate, process, change
// "Level", save and restore the state, open the editor), saying what it saw at each step.
//
// Exit codes: 0 every check passed for at least one plug-in; 1 a check failed (the line that says
// so names it, with the values seen and expected); 2 no plug-in of this host's architecture is in
// the folder; 3 the command line was wrong.

#include <juce_core/juce_core.h>

#include <array>
#include <iostream>
#include <optional>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

// The interface identifiers are declared in the headers and defined once, here, by the SDK's own
// files (the SDK's include folder is a system one: its code is not ours to warn about).
#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>

namespace Steinberg
{
    // The header only declares this interface's ID. Its definition has to stand in the SDK's
    // namespace and may exist once in the program.
    DEF_CLASS_IID (IPlugView)
}

namespace
{
    using namespace Steinberg;

    constexpr auto exitPassed = 0;
    constexpr auto exitFailed = 1;
    constexpr auto exitNoPlugIn = 2;
    constexpr auto exitUsage = 3;

    // One fixed format serves the whole host: setupProcessing announces it and SignalRun sizes its
    // buffers by it. The text that startProcessing reports spells out 48 kHz and 512 samples, so
    // it has to change together with these.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr size_t numChannels = 2;

#if defined(_WIN64)
    // The bundle sub-folder and the machine number must both match the bitness this host is built
    // for, as a process can load only modules of its own bitness.
    const juce::String architecture ("x86_64-win");
    constexpr WORD machine = IMAGE_FILE_MACHINE_AMD64;
#else
    const juce::String architecture ("x86-win");
    constexpr WORD machine = IMAGE_FILE_MACHINE_I386;
#endif

    void say (const juce::String& line)
    {
        // Ending with endl flushes each line, so what was said before a plug-in brings the process
        // down is still in the output.
        std::cout << line.toStdString() << std::endl;
    }

    juce::String fromVst (const Vst::TChar* text)
    {
        // The cast below is right only while both types hold a UTF-16 unit of the same size; this
        // stops the build if they ever differ. The text must end with a zero.
        static_assert (sizeof (Vst::TChar) == sizeof (juce::CharPointer_UTF16::CharType));
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    void toVst (const juce::String& text, Vst::TChar* destination, size_t capacity)
    {
        // The capacity comes in characters but JUCE wants bytes, so 128 characters become 256
        // bytes. The terminating zero has to fit within them too, and a longer text is cut.
        text.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (destination),
                          capacity * sizeof (Vst::TChar));
    }

    // The factory's texts: UTF-8 in fixed fields, ended by a zero only when shorter than the field.
    juce::String fromField (const char8* text, size_t size)
    {
        // strnlen stops at the field's end, so a name that fills its field without a zero is taken
        // whole and nothing behind it is read.
        return juce::String::fromUTF8 (text, (int) strnlen (text, size));
    }

    juce::String number (double value)
    {
        // Seven decimals are written, then the zeros go, then a point left bare: 0.5 gives
        // 0.5000000 and then 0.5, while 10 gives 10.0000000, then "10." and then 10. The fixed
        // decimals guarantee a point, which keeps the zeros of whole numbers from being trimmed.
        return juce::String (value, 7, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    bool sameIid (const TUID iid, const FUID& interfaceId)
    {
        return FUnknownPrivate::iidEqual (iid, interfaceId.toTUID());
    }

    //==============================================================================
    // The host's own objects below live on the stack of the run that made them and outlive every
    // plug-in object given them, so their reference counts only answer.
    template <typename Interface> tresult answerQuery (Interface* object, const TUID queried, void** obj)
    {
        // An object answers to the base interface and to its own one only. The pointer is handed
        // out without counting a reference, and a refusal clears it, so a caller that looks only
        // at the pointer sees that it got nothing.
        if (sameIid (queried, FUnknown::iid) || sameIid (queried, Interface::iid))
        {
            *obj = object;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

// Gives each host object the same three base methods. The count stays at 1 and release deletes
// nothing, so the object's scope alone decides how long it lives, whatever a plug-in adds or
// releases.
#define MARQUILL_HOST_OBJECT(Interface)                                                                                \
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override                                        \
    {                                                                                                                  \
        return answerQuery<Interface> (this, queried, obj);                                                            \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

    // Holds a plug-in's state in a growing block. Reading and writing share one position, so
    // whoever has written must seek back to the start before the same bytes can be read.
    class MemoryStream final : public IBStream
    {
    public:
        MARQUILL_HOST_OBJECT (IBStream)

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // A seek may leave the position behind the end, which would make this negative: with
            // 10 bytes and position 12 it would be -2, and is taken as 0.
            const auto available = juce::jmax ((int64) 0, (int64) data.getSize() - position);
            // Limits the request to what is left, and a negative request to nothing. With 10 bytes
            // at position 6, asking for 8 gives 4.
            const auto count = (int32) juce::jlimit ((int64) 0, available, (int64) numBytes);

            if (count > 0)
                memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) count);

            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = count;

            // A short or empty read is a success as well; the caller learns of it from the count
            // alone.
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return kInvalidArgument;

            // The block grows only when the write passes its end, so overwriting in the middle
            // keeps what follows. New space is zeroed: after a seek to 12 in 10 bytes, writing 4
            // makes 16 bytes, with bytes 10 and 11 zero.
            if ((size_t) (position + numBytes) > data.getSize())
                data.setSize ((size_t) (position + numBytes), true);

            memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) numBytes);
            position += numBytes;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
        {
            // An unknown mode gets the end as its base here, but the next test turns it away
            // before the base is used. A refused seek leaves the position where it was.
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.getSize();

            // Only a place before the start is refused. One behind the end is accepted, and read
            // and write above deal with it.
            if ((mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd) || base + offset < 0)
                return kInvalidArgument;

            position = base + offset;

            if (result != nullptr)
                *result = position;

            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* result) override
        {
            if (result == nullptr)
                return kInvalidArgument;

            *result = position;
            return kResultOk;
        }

        // The size of everything held, wherever the position stands; testEffect halves it to cut a
        // state short.
        size_t getSize() const { return data.getSize(); }

    private:
        juce::MemoryBlock data;
        // May lie behind the end of the data after a seek, but never before its start.
        int64 position = 0;
    };

    // The values one parameter takes within one block, each with the sample at which it applies.
    // The host fills one to send a change, and a plug-in can fill one through the output changes.
    class ParameterQueue final : public Vst::IParamValueQueue
    {
    public:
        MARQUILL_HOST_OBJECT (Vst::IParamValueQueue)

        explicit ParameterQueue (Vst::ParamID idToUse) : id (idToUse) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            // Catches negative indexes as well as those past the last point, and leaves both
            // outputs untouched.
            if (! juce::isPositiveAndBelow (index, (int32) points.size()))
                return kInvalidArgument;

            sampleOffset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
        {
            // Points are kept in the order they are added and are not sorted by offset, so the
            // caller has to add them in time order. The index returned is that of the new point.
            index = (int32) points.size();
            points.emplace_back (sampleOffset, value);
            return kResultOk;
        }

    private:
        Vst::ParamID id;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };

    // The changes of one block: this host changes one parameter at a time, so one queue serves.
    class ParameterChanges final : public Vst::IParameterChanges
    {
    public:
        MARQUILL_HOST_OBJECT (Vst::IParameterChanges)

        int32 PLUGIN_API getParameterCount() override { return queue != nullptr ? 1 : 0; }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            // Before a queue is made, index 0 gives null too, which agrees with a parameter count
            // of 0.
            return index == 0 ? queue.get() : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            // The first parameter asked for gets the queue, and asking again for the same one
            // returns that queue so that points gather in it. A second parameter gets null and
            // leaves the index alone; this also holds for a plug-in that reports its own output
            // changes.
            if (queue == nullptr)
                queue = std::make_unique<ParameterQueue> (id);
            else if (queue->getParameterId() != id)
                return nullptr;

            index = 0;
            return queue.get();
        }

        // Destroys the queue, so pointers handed out earlier must not be used after it. SignalRun
        // calls this on the output changes before each block.
        void clear() { queue.reset(); }

    private:
        std::unique_ptr<ParameterQueue> queue;
    };

    class HostApplication final : public Vst::IHostApplication
    {
    public:
        MARQUILL_HOST_OBJECT (Vst::IHostApplication)

        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            toVst ("Marquill VST 3 test host", name, 128);
            return kResultOk;
        }

        // Messages and attribute lists are not offered: a plug-in's component and controller that
        // need them to talk use the connection points, which this host connects directly.
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kResultFalse;
        }
    };

    // Accepts the controller's notices and does nothing with them: the checks read values from the
    // controller itself and never restart a component on request.
    class ComponentHandler final : public Vst::IComponentHandler
    {
    public:
        MARQUILL_HOST_OBJECT (Vst::IComponentHandler)

        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    };

#undef MARQUILL_HOST_OBJECT

    //==============================================================================
    // Says what the checks saw. A check says so when it passes; a step on the way (a call that must
    // succeed) only when it fails. The first failure stops the run of that plug-in class.
    class Report
    {
    public:
        bool check (bool passed, const juce::String& what, const juce::String& seen, const juce::String& expected)
        {
            if (passed)
                say ("  ok: " + what + ": " + seen);

            // Failures are left to require, so a line is printed once either way and the caller
            // gets the verdict back to act on.
            return require (passed, what, seen, expected);
        }

        bool require (bool passed, const juce::String& what, const juce::String& seen, const juce::String& expected)
        {
            if (! passed)
                say ("  check failed: " + what + ": seen " + seen + ", expected " + expected);

            return passed;
        }

        // Compares one call's result with the accepted ones, kResultOk alone unless the caller
        // lists more. A failure names every accepted result, so the output tells what would have
        // passed.
        bool call (tresult result, const juce::String& what, std::initializer_list<tresult> accepted = { kResultOk })
        {
            juce::StringArray names;

            for (auto name : accepted)
                names.add (describe (name));

            return require (std::find (accepted.begin(), accepted.end(), result) != accepted.end(), what,
                            describe (result), names.joinIntoString (" or "));
        }

        static juce::String describe (tresult result)
        {
            // The SDK gives kResultTrue the value of kResultOk, so it is shown under that name and
            // can have no case of its own. Codes without a case are shown as numbers.
            switch (result)
            {
                case kResultOk:
                    return "kResultOk";
                case kResultFalse:
                    return "kResultFalse";
                case kNoInterface:
                    return "kNoInterface";
                case kInvalidArgument:
                    return "kInvalidArgument";
                case kNotImplemented:
                    return "kNotImplemented";
                case kInternalError:
                    return "kInternalError";
                case kNotInitialized:
                    return "kNotInitialized";
                case kOutOfMemory:
                    return "kOutOfMemory";
                default:
                    return juce::String (result);
            }
        }
    };

    //==============================================================================
    // One instance of a plug-in class, set up the way a host does; the destructor takes down
    // whatever was set up, in the reverse order.
    class Instance
    {
    public:
        // Only remembers what is needed; create does the work, so that a failure can be returned
        // and the destructor still undoes the steps that succeeded. The factory, host and handler
        // are held by reference and must outlive the instance.
        Instance (IPluginFactory& factoryToUse, const TUID classId, HostApplication& hostToUse,
                  ComponentHandler& handlerToUse)
            : factory (factoryToUse),
              host (hostToUse),
              handler (handlerToUse)
        {
            memcpy (cid, classId, sizeof (TUID));
        }

        ~Instance()
        {
            // Each step is undone only if its flag was set, and a flag is set only after its step
            // succeeded. Processing stops before the component is made inactive, as it may run
            // only while active.
            if (processing)
                processor->setProcessing (false);

            if (active)
                component->setActive (false);

            if (connected)
            {
                // Each half lets go of the other before either is terminated, so neither is left
                // with a link to a closed partner.
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            if (controller != nullptr)
            {
                // The handler is taken away first, so a controller that is closing down has no
                // host object left to call.
                controller->setComponentHandler (nullptr);

                // When the component is its own controller, both pointers lead to one object,
                // which must be terminated once only; the component's call below does that.
                if (controllerInitialised && separateController)
                    controller->terminate();
            }

            if (componentInitialised)
                component->terminate();

            // Interfaces are released only after terminate, and the component last, since the
            // processor and its connection point were obtained by querying it.
            controllerPoint = nullptr;
            componentPoint = nullptr;
            processor = nullptr;
            controller = nullptr;
            component = nullptr;
        }

        // Takes the steps in the order the SDK asks for and stops at the first that fails. Until
        // it has returned true, the public pointers may be null.
        bool create (Report& report)
        {
            if (! makeObject (cid, component, "IComponent", report))
                return false;

            if (! report.call (component->initialize (&host), "IComponent::initialize"))
                return false;

            // Set only now, so that terminate is called only for a component whose initialize
            // succeeded.
            componentInitialised = true;

            // A plug-in may be built as one object or as two. If the component answers this query,
            // it is its own controller and needs no second initialize; otherwise the controller is
            // a class of its own, made by the factory.
            controller = FUnknownPtr<Vst::IEditController> (component);
            separateController = controller == nullptr;

            if (separateController)
            {
                // The component names the class of its controller, and the same factory makes it.
                TUID controllerId {};

                if (! report.call (component->getControllerClassId (controllerId), "IComponent::getControllerClassId"))
                    return false;

                if (! makeObject (controllerId, controller, "IEditController", report))
                    return false;

                if (! report.call (controller->initialize (&host), "IEditController::initialize"))
                    return false;

                controllerInitialised = true;
            }

            controller->setComponentHandler (&handler);

            if (separateController)
            {
                componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
                controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);

                // Connection points are optional, so a pair without them goes on unconnected. Both
                // sides are needed for a link.
                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    if (! report.call (componentPoint->connect (controllerPoint), "component connects to controller") ||
                        ! report.call (controllerPoint->connect (componentPoint), "controller connects to component"))
                        return false;

                    connected = true;
                }
            }

            processor = FUnknownPtr<Vst::IAudioProcessor> (component);

            if (! report.require (processor != nullptr, "the component's IAudioProcessor", "none", "one"))
                return false;

            say (juce::String ("  instantiated: component, ") +
                 (! separateController ? "which is its own edit controller"
                  : connected          ? "and its edit controller, connected both ways"
                                       : "and its edit controller, which have no connection points"));
            return true;
        }

        // Brings the instance from created to ready for process calls. Buses, sample size and
        // setup are settled while the component is still inactive, because the SDK allows these
        // changes only then; activation and processing follow in that order.
        bool startProcessing (Report& report)
        {
            Vst::SpeakerArrangement input = Vst::SpeakerArr::kStereo;
            Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;

            if (! report.call (processor->setBusArrangements (&input, 1, &output, 1), "stereo in, stereo out",
                               { kResultOk, kResultTrue }))
                return false;

            if (! report.call (processor->canProcessSampleSize (Vst::kSample32), "32-bit float samples"))
                return false;

            Vst::ProcessSetup setup {};
            setup.processMode = Vst::kRealtime;
            setup.symbolicSampleSize = Vst::kSample32;
            // Must be no less than what SignalRun sends in a call, as plug-ins may size their
            // buffers by it; here both are blockSize.
            setup.maxSamplesPerBlock = blockSize;
            setup.sampleRate = sampleRate;

            // The chain stops at the first failure, so the component is not activated unless the
            // setup and both buses were accepted.
            if (! report.call (processor->setupProcessing (setup), "setupProcessing 48 kHz, 512 samples") ||
                ! report.call (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), "input bus on") ||
                ! report.call (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), "output bus on") ||
                ! report.call (component->setActive (true), "setActive (true)"))
                return false;

            active = true;

            // The SDK lets a plug-in that needs no notice of it answer kNotImplemented.
            if (! report.call (processor->setProcessing (true), "setProcessing (true)", { kResultOk, kNotImplemented }))
                return false;

            // Set after kNotImplemented as well, so the destructor sends the matching
            // setProcessing (false) in that case too.
            processing = true;
            return true;
        }

        // Used directly by the checks once create has succeeded. They belong to this instance, so
        // a SignalRun or other user must not outlive it.
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IEditController> controller;
        IPtr<Vst::IAudioProcessor> processor;

    private:
        // An object of the factory's class classId, asked for as Interface, as the only owner.
        template <typename Interface>
        bool makeObject (const TUID classId, IPtr<Interface>& made, const char* interfaceName, Report& report)
        {
            // Starts as null, so a factory that fails without touching it is not mistaken for one
            // that made an object.
            Interface* created = nullptr;
            // The factory's parameters are typed as text, but it takes the class and interface IDs
            // as raw 16-byte values, hence the casts.
            const auto result = factory.createInstance (reinterpret_cast<FIDString> (classId),
                                                        reinterpret_cast<FIDString> (Interface::iid.toTUID()),
                                                        reinterpret_cast<void**> (&created));
            // The factory hands over a reference that already counts; owned takes it without
            // adding another, so the pointer's release is the last one.
            made = owned (created);

            // The result and the pointer are judged together: kResultOk without an object fails as
            // much as an error code does.
            return report.require (result == kResultOk && made != nullptr,
                                   juce::String ("IPluginFactory::createInstance (") + interfaceName + ")",
                                   Report::describe (result) + (made != nullptr ? " with" : " without") + " an object",
                                   "kResultOk with an object");
        }

        IPluginFactory& factory;
        TUID cid {};
        HostApplication& host;
        ComponentHandler& handler;
        IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
        // Which steps have been taken, for the destructor. separateController is no step but the
        // plug-in's form: it tells whether the controller has an initialize and terminate of its
        // own.
        bool separateController = false, componentInitialised = false, controllerInitialised = false;
        bool connected = false, active = false, processing = false;
    };

    //==============================================================================
    // Blocks of a steady test signal, a different tone on each channel, through one instance.
    class SignalRun
    {
    public:
        // The bus structures are given pointers into this object's own arrays, so it must stay in
        // place: a copy would still point at the buffers of the original. The processor must
        // already be processing when process is called.
        explicit SignalRun (Vst::IAudioProcessor& processorToUse) : processor (processorToUse)
        {
            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                inputPointers[channel] = inputs[channel].data();
                outputPointers[channel] = outputs[channel].data();
            }

            inputBus.numChannels = (int32) numChannels;
            inputBus.channelBuffers32 = inputPointers;
            outputBus.numChannels = (int32) numChannels;
            outputBus.channelBuffers32 = outputPointers;

            context.sampleRate = sampleRate;
            context.state = Vst::ProcessContext::kPlaying;
        }

        tresult process (ParameterChanges* changes = nullptr)
        {
            for (auto sample = 0; sample < blockSize; ++sample)
            {
                // The tone goes on from the last block without a jump, since a break in it could
                // upset a plug-in that smooths or filters. The first sample of the second block
                // lies at 512 / 48000 s, about 10.7 ms.
                const auto time = (double) (position + sample) / sampleRate;
                // The channels differ in pitch and in level, so a plug-in that swaps or mixes
                // them, or copies one to both, does not pass checkGain.
                inputs[0][(size_t) sample] =
                    (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * time));
                inputs[1][(size_t) sample] =
                    (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * time));
            }

            // What the plug-in does not write stays far from any expected output.
            for (auto& channel : outputs)
                std::fill (channel.begin(), channel.end(), 9.0f);

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            // A block without changes gets an empty list rather than a null pointer, so a plug-in
            // can ask for the count without a test.
            data.inputParameterChanges = changes != nullptr ? changes : &noChanges;
            data.outputParameterChanges = &outputChanges;
            data.processContext = &context;
            context.projectTimeSamples = position;
            context.continousTimeSamples = position;

            // Emptied for each block, so output changes of an earlier block do not occupy the
            // single queue. What a plug-in writes here is not checked.
            outputChanges.clear();
            const auto result = processor.process (data);
            // Advances even when the call failed. The position drives both the tone and the
            // transport time the plug-in sees, and the block number appears in failure messages.
            position += blockSize;
            ++blocks;
            return result;
        }

        // Checks that the last block's output is its input times gain, within the tolerance as a
        // share of each channel's expected peak (or, for a relative tolerance of 0, within the
        // absolute one).
        bool checkGain (Report& report, const juce::String& what, double gain, double relative, double absolute)
        {
            auto worst = 0.0, allowedAtWorst = 0.0, seenAtWorst = 0.0, expectedAtWorst = 0.0;
            // Starts below zero, so that even an exact match, with a share of 0, records its
            // values for the message.
            auto worstShare = -1.0;
            size_t worstChannel = 0, worstSample = 0;

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto peak = 0.0;

                // Taken from the block's real samples. At -6 dB the first channel peaks near 0.5 x
                // 0.501 = 0.251, so a relative tolerance of 0.01 allows about 0.0025; the second,
                // half as loud, is allowed about 0.00125.
                for (auto value : inputs[channel])
                    peak = juce::jmax (peak, std::abs ((double) value) * gain);

                const auto allowed = relative > 0.0 ? relative * peak : absolute;

                for (size_t sample = 0; sample < blockSize; ++sample)
                {
                    const auto expected = (double) inputs[channel][sample] * gain;
                    const auto seen = (double) outputs[channel][sample];
                    const auto difference = std::abs (seen - expected);

                    // Compares shares of the allowed difference, not the differences, so the
                    // quieter channel counts in full: 0.002 off on the second channel is 1.6 times
                    // its limit and outweighs 0.0022 on the first, which is 0.88 times its own.
                    if (difference / allowed > worstShare)
                    {
                        worstShare = difference / allowed;
                        worst = difference;
                        allowedAtWorst = allowed;
                        seenAtWorst = seen;
                        expectedAtWorst = expected;
                        worstChannel = channel;
                        worstSample = sample;
                    }
                }
            }

            // Channels are counted from 1 and samples from 0. The block is the last one processed,
            // whose buffers are the ones compared.
            const auto where = "block " + juce::String (blocks) + ", channel " + juce::String ((int) worstChannel + 1) +
                               ", sample " + juce::String ((int) worstSample);
            const auto difference = "largest difference " + number (worst) + ", allowed " + number (allowedAtWorst);

            // A difference of exactly the allowed size still passes.
            if (worstShare <= 1.0)
            {
                say ("  ok: " + what + ": output = input x " + number (gain) + " (" + difference + ")");
                return true;
            }

            return report.require (false, what,
                                   "output " + number (seenAtWorst) + " (" + where + "; " + difference + ")",
                                   "input x " + number (gain) + " = " + number (expectedAtWorst));
        }

    private:
        Vst::IAudioProcessor& processor;
        std::array<std::array<float, blockSize>, numChannels> inputs {}, outputs {};
        float* inputPointers[numChannels] {};
        float* outputPointers[numChannels] {};
        Vst::AudioBusBuffers inputBus, outputBus;
        Vst::ProcessContext context {};
        // noChanges stands in when a block has no parameter change; outputChanges receives what
        // the plug-in reports.
        ParameterChanges noChanges, outputChanges;
        int64 position = 0;
        int blocks = 0;
    };

    //==============================================================================
    LRESULT CALLBACK hiddenWindowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW (window, message, wParam, lParam);
    }

    void dispatchWindowMessages()
    {
        MSG message;

        // Handles what is waiting and returns as soon as the queue is empty. The null window takes
        // in all windows of this thread, so those the plug-in makes inside the frame get their
        // messages too.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }

    // Opens and closes the editor once. The results of attaching and removing are kept and judged
    // only after the window and its class are gone, so a failure there leaves nothing behind for
    // the next plug-in.
    bool checkEditor (Report& report, Vst::IEditController& controller)
    {
        // createView passes on a reference that owned takes over. A plug-in without an editor
        // returns null, which counts as a failure here.
        auto view = owned (controller.createView (Vst::ViewType::kEditor));

        if (! report.require (view != nullptr, "IEditController::createView (\"editor\")", "none", "a view"))
            return false;

        if (! report.call (view->isPlatformTypeSupported (kPlatformTypeHWND),
                           "IPlugView::isPlatformTypeSupported (\"HWND\")", { kResultTrue }))
            return false;

        // The editor is opened in a window of this host's own that is never shown, as a host
        // opens one in its frame; a desktop without a window manager serves.
        const auto instance = GetModuleHandleW (nullptr);
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = hiddenWindowProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = L"MarquillVst3HostFrame";
        // Registered on each call and unregistered at its end, so that a further plug-in class can
        // go through the same steps.
        RegisterClassW (&windowClass);

        // The style does not include WS_VISIBLE and nothing shows the window later, so it stays
        // hidden.
        const auto frame = CreateWindowExW (0, windowClass.lpszClassName, L"Marquill VST 3 test host",
                                            WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, instance, nullptr);

        if (! report.require (frame != nullptr, "a hidden window for the editor",
                              "CreateWindowExW error " + juce::String ((int) GetLastError()), "a window"))
            return false;

        const auto attached = view->attached (frame, kPlatformTypeHWND);
        // Lets the view handle the messages that attaching has queued, before it is measured and
        // removed.
        dispatchWindowMessages();

        ViewRect size;
        const auto sized = view->getSize (&size);
        const auto removed = attached == kResultOk ? view->removed() : kNotInitialized;
        dispatchWindowMessages();
        // The view is let go while its parent window still exists. Afterwards the frame is
        // destroyed and its messages are handled, and only then can the class go, as Windows
        // refuses to unregister one that still has windows.
        view = nullptr;
        DestroyWindow (frame);
        dispatchWindowMessages();
        UnregisterClassW (windowClass.lpszClassName, instance);

        if (! report.call (attached, "IPlugView::attached to a hidden window") ||
            ! report.call (removed, "IPlugView::removed"))
            return false;

        // The size is only information: a view that does not give one still passes, and the line
        // leaves it out.
        say ("  ok: editor: a view for HWND, attached to a hidden window and removed" +
             (sized == kResultOk ? ", size " + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight())
                                 : juce::String()));
        return true;
    }

    //==============================================================================
    struct LevelParameter
    {
        // Parameters are listed by index but addressed by this ID in every later call, and the two
        // need not be equal.
        Vst::ParamID id = 0;
        Vst::ParamValue defaultValue = 0.0;
    };

    // Goes through the parameters by index and takes the first whose title is exactly Level, upper
    // and lower case included. The titles passed on the way are kept for the failure message.
    std::optional<LevelParameter> findLevel (Report& report, Vst::IEditController& controller)
    {
        const auto count = controller.getParameterCount();
        juce::StringArray titles;

        for (int32 index = 0; index < count; ++index)
        {
            Vst::ParameterInfo info {};

            // A parameter that gives no information is passed over. It still counts in the total
            // of the failure message, which can therefore be larger than the number of titles
            // listed.
            if (controller.getParameterInfo (index, info) != kResultOk)
                continue;

            const auto title = fromVst (info.title);
            titles.add ("\"" + title + "\"");

            if (title == "Level")
            {
                say ("  parameter: Level (id " + juce::String (info.id) + ", default " +
                     number (info.defaultNormalizedValue) + " normalized, unit \"" + fromVst (info.units) + "\")");
                return LevelParameter { info.id, info.defaultNormalizedValue };
            }
        }

        report.require (false, "parameter titled \"Level\"",
                        juce::String (count) + " parameters" +
                            (titles.isEmpty() ? "" : ": " + titles.joinIntoString (", ")),
                        "one titled \"Level\"");
        return {};
    }

    // Asks the plug-in how it would show a normalized value. This is only for the output, so a
    // refusal becomes a text and fails no check.
    juce::String parameterText (Vst::IEditController& controller, Vst::ParamID id, Vst::ParamValue value)
    {
        Vst::String128 text {};

        if (controller.getParamStringByValue (id, value, text) != kResultOk)
            return "(no text)";

        return "\"" + fromVst (text) + "\"";
    }

    // Blocks after a change before the output is checked: the plug-in may ramp to the new value
    // (Tessel takes 20 ms, under two blocks here).
    constexpr int settleBlocks = 4;

    bool processBlocks (Report& report, SignalRun& run, int count, const juce::String& what)
    {
        // Stops at the first block that fails. The blocks go through the caller's run, so its
        // buffers then hold the last one, which is what checkGain examines.
        for (auto block = 0; block < count; ++block)
            if (! report.call (run.process(), what))
                return false;

        return true;
    }

    // Everything a host does with one audio effect class, checked on the way.
    bool testEffect (IPluginFactory& factory, const TUID classId)
    {
        Report report;
        // The host and its handler are declared before both instances and so destroyed after them,
        // which the instances rely on because they keep references.
        HostApplication host;
        ComponentHandler handler;
        // Decibels to a factor: 10 to the power of -6 / 20 = -0.3 is about 0.5012.
        const auto targetGain = std::pow (10.0, -6.0 / 20.0);
        // The state and the level are declared outside the first instance's scope, as they are all
        // that passes from it to the second.
        MemoryStream state;
        Vst::ParamValue levelValue = 0.0;
        LevelParameter level;

        {
            // The scope ends this instance completely before the second is made, so nothing that
            // lives only in the object can help the restored one.
            Instance first (factory, classId, host, handler);

            if (! first.create (report))
                return false;

            const auto found = findLevel (report, *first.controller);

            if (! found)
                return false;

            level = *found;

            if (! first.startProcessing (report))
                return false;

            SignalRun run (*first.processor);

            // Level is expected to pass the signal unchanged at its default. The relative
            // tolerance of 0 selects the absolute one, 0.0001 for both channels.
            if (! processBlocks (report, run, 2, "process at the default") ||
                ! run.checkGain (report, "at the default Level", 1.0, 0.0, 1.0e-4))
                return false;

            Vst::TChar text[8] {};
            toVst ("-6", text, std::size (text));

            // The plug-in itself turns its display text into the normalized value, so the host
            // need not know the parameter's range or curve.
            if (! report.call (first.controller->getParamValueByString (level.id, text, levelValue),
                               "getParamValueByString (Level, \"-6\")"))
                return false;

            say ("  Level \"-6\" is " + number (levelValue) + " normalized, shown as " +
                 parameterText (*first.controller, level.id, levelValue));

            // The change goes two ways: through this list to the processor, and by
            // setParamNormalized to the controller. Where these are separate objects, each knows
            // the value only if the host tells it.
            ParameterChanges changes;
            int32 index = 0;

            // The index first receives the queue's place and then the point's; neither is needed
            // later. Offset 0 applies the change from the first sample of the block.
            if (auto* queue = changes.addParameterData (level.id, index))
                queue->addPoint (0, levelValue, index);

            first.controller->setParamNormalized (level.id, levelValue);

            // The gain is read on the fifth block counted from the change. That block begins 4 x
            // 512 = 2048 samples, about 42.7 ms, after it, so a shorter ramp is over.
            if (! report.call (run.process (&changes), "process with the change of Level") ||
                ! processBlocks (report, run, settleBlocks, "process at -6 dB") ||
                ! run.checkGain (report, "at Level -6 dB", targetGain, 0.01, 0.0))
                return false;

            // The editor comes after the change and before the state is saved, so the second
            // instance also shows whether opening it disturbed the value.
            if (! checkEditor (report, *first.controller))
                return false;

            if (! report.call (first.component->getState (&state), "IComponent::getState"))
                return false;

            say ("  state saved: " + juce::String ((int64) state.getSize()) + " bytes");
            // Replaced by what the controller reads back, so the comparison below starts from the
            // value as the plug-in keeps it and not as the text was converted.
            levelValue = first.controller->getParamNormalized (level.id);
        }

        // A second instance restored from the first one's state, as a host reopens a session.
        Instance second (factory, classId, host, handler);

        if (! second.create (report))
            return false;

        // Saving left the position at the end, where a read would find nothing.
        state.seek (0, IBStream::kIBSeekSet, nullptr);

        if (! report.call (second.component->setState (&state), "IComponent::setState on a second instance"))
            return false;

        // The component has read the stream, and the controller must get the same bytes from the
        // start.
        state.seek (0, IBStream::kIBSeekSet, nullptr);

        // The SDK's own EditController answers kNotImplemented after reading the state (JUCE's does).
        if (! report.call (second.controller->setComponentState (&state), "IEditController::setComponentState",
                           { kResultOk, kNotImplemented }))
            return false;

        // No change of Level was sent to this instance, so a value that agrees with the first
        // one's must have come from the state, not from the default.
        const auto restored = second.controller->getParamNormalized (level.id);

        // A plug-in may keep a parameter in single precision: its value read back may differ from
        // the double that was set by that much.
        if (! report.check (std::abs (restored - levelValue) <= 1.0e-6, "Level in a second instance given the state",
                            number (restored) + " normalized, the first one's " + number (levelValue),
                            number (levelValue) + ", the first one's"))
            return false;

        // Processing starts only after the state is in place, as when a host opens a session.
        if (! second.startProcessing (report))
            return false;

        SignalRun run (*second.processor);

        // The blocks before the check leave time for a plug-in that ramps from its default to the
        // restored value.
        if (! processBlocks (report, run, settleBlocks, "process the second instance") ||
            ! run.checkGain (report, "second instance at the restored Level", targetGain, 0.01, 0.0))
            return false;

        // A damaged session (here the state cut in half) must leave the instance as it was: a plug-in
        // may refuse it, but must neither take up half a state nor fall back to its defaults.
        std::vector<char> half (state.getSize() / 2);
        // Holds the first half, rounded down: a state of 101 bytes gives 50.
        MemoryStream damaged;
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        state.read (half.data(), (int32) half.size(), nullptr);
        damaged.write (half.data(), (int32) half.size(), nullptr);
        damaged.seek (0, IBStream::kIBSeekSet, nullptr);
        // The answer is only reported, since refusing and accepting are both allowed. What counts
        // is the sound checked next.
        say ("  a damaged state of " + juce::String ((int64) half.size()) + " bytes: the plug-in answered " +
             Report::describe (second.component->setState (&damaged)));

        // A fall back to the default would give a gain of 1.0 instead of 0.501 and fail here. The
        // blocks before the check let such a change come through fully even if the plug-in ramps
        // to it.
        return processBlocks (report, run, settleBlocks, "process after the damaged state") &&
               run.checkGain (report, "after a damaged state, the Level it had", targetGain, 0.01, 0.0);
    }

    //==============================================================================
    using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();
    using ModuleFunction = bool (PLUGIN_API*)();

    // A plug-in module loaded as hosts load one on Windows: LoadLibraryW, InitDll when exported,
    // GetPluginFactory; taken down with ExitDll and FreeLibrary.
    bool testModule (const juce::File& file)
    {
        // The module stays loaded for the whole test of its classes, and every object made from it
        // must be gone before it is unloaded.
        const auto path = file.getFullPathName();
        const auto library = LoadLibraryW (path.toWideCharPointer());

        if (library == nullptr)
        {
            say ("check failed: loading " + path + ": LoadLibraryW error " + juce::String ((int) GetLastError()));
            return false;
        }

        // Gives null for a name the module does not export; that is how the optional InitDll and
        // ExitDll are told from those present.
        const auto function = [library] (const char* name) { return (void*) GetProcAddress (library, name); };
        auto passed = false;

        // Each test declares what it needs in the chain itself. The factory thus lives only inside
        // it and is released when the chain ends, before ExitDll and FreeLibrary.
        if (const auto initDll = reinterpret_cast<ModuleFunction> (function ("InitDll"));
            initDll != nullptr && ! initDll())
            say ("check failed: InitDll of " + path + " returned false");
        else if (const auto getFactory = reinterpret_cast<GetFactoryFunction> (function ("GetPluginFactory"));
                 getFactory == nullptr)
            say ("check failed: " + path + " exports no GetPluginFactory");
        else if (auto factory = owned (getFactory()); factory == nullptr)
            say ("check failed: GetPluginFactory of " + path + " gave none");
        else
        {
            PFactoryInfo factoryInfo {};
            factory->getFactoryInfo (&factoryInfo);
            const auto factoryVendor = fromField (factoryInfo.vendor, sizeof (factoryInfo.vendor));
            // The second version of the factory interface is optional; it adds a maker and a
            // version to each class. Without it, those fields stay empty below, the factory's
            // maker is shown instead and the version is reported as not given.
            FUnknownPtr<IPluginFactory2> factory2 (factory);
            auto effects = 0;
            passed = true;

            for (int32 index = 0; index < factory->countClasses(); ++index)
            {
                PClassInfo2 info {};

                if (factory2 != nullptr)
                {
                    if (factory2->getClassInfo2 (index, &info) != kResultOk)
                        continue;
                }
                else
                {
                    PClassInfo plain {};

                    if (factory->getClassInfo (index, &plain) != kResultOk)
                        continue;

                    // Copies the fields both structures share, so the code below handles one type.
                    // The rest keeps its zeros and reads as empty text.
                    memcpy (info.cid, plain.cid, sizeof (TUID));
                    memcpy (info.category, plain.category, sizeof (plain.category));
                    memcpy (info.name, plain.name, sizeof (plain.name));
                }

                // A factory also lists classes that are no effects, such as separate edit
                // controllers; those are made through their component and not tested by
                // themselves.
                if (fromField (info.category, sizeof (info.category)) != kVstAudioEffectClass)
                    continue;

                ++effects;
                const auto vendor = fromField (info.vendor, sizeof (info.vendor));
                const auto version = fromField (info.version, sizeof (info.version));
                // The class ID is what a saved session names the plug-in by.
                char8 classId[33] {};
                // 32 hexadecimal digits for the 16 bytes, and the terminating zero, fill the 33
                // characters.
                FUID::fromTUID (info.cid).toString (classId);
                say ("plug-in: " + fromField (info.name, sizeof (info.name)) +
                     " | maker: " + (vendor.isNotEmpty() ? vendor : factoryVendor) +
                     " | version: " + (version.isNotEmpty() ? version : "(not given)") +
                     " | class: " + juce::String (classId) + " | " + path);

                // The call stands before the earlier verdict, so the remaining classes are still
                // tested after one has failed.
                passed = testEffect (*factory, info.cid) && passed;
            }

            if (effects == 0)
            {
                // A module that loads but offers nothing to test must not count as passed, which
                // it would with no class to fail it.
                say ("check failed: " + path + " has no audio effect class (\"" + kVstAudioEffectClass + "\")");
                passed = false;
            }
        }

        if (const auto exitDll = reinterpret_cast<ModuleFunction> (function ("ExitDll")))
            exitDll();

        // The code of the plug-in's objects lies in this library, so it may go only after the last
        // of them has been released.
        FreeLibrary (library);
        return passed;
    }

    //==============================================================================
    // The machine a Windows module was made for, or 0 when the file is none.
    WORD moduleMachine (const juce::File& file)
    {
        juce::FileInputStream stream (file);

        // A module begins with the letters MZ, which read as 0x5a4d because the low byte comes
        // first.
        if (! stream.openedOk() || stream.readShort() != 0x5a4d)
            return 0;

        // This place in the old DOS header holds the offset of the PE header, which differs from
        // file to file.
        stream.setPosition (0x3c);
        const auto header = stream.readInt();

        // A file that ends too soon reads as 0 and is turned away with negative offsets. The
        // number compared is the PE signature, the letters and two zero bytes; the machine follows
        // it directly.
        if (header <= 0 || ! stream.setPosition (header) || stream.readInt() != 0x00004550)
            return 0;

        // The cast undoes the sign: the 64-bit machine number 0x8664 is negative as a short and
        // would not equal the constant otherwise.
        return (WORD) stream.readShort();
    }

    // The plug-ins in a folder and its sub-folders, as hosts find them: a bundle (a folder named
    // *.vst3) by its part for this architecture, and a single-file .vst3 module built for it.
    void findPlugIns (const juce::File& folder, juce::Array<juce::File>& found)
    {
        juce::Array<juce::File> children;

        // Lists one level only. Going deeper is done by hand below, so that the inside of a bundle
        // is not searched like an ordinary folder.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            children.add (entry.getFile());

        // The system lists entries in no fixed order; sorting makes the order of tests and output
        // the same on each run.
        children.sort();

        for (const auto& child : children)
        {
            const auto isVst3 = child.getFileExtension().equalsIgnoreCase (".vst3");

            // Tested before the plain folder case, since a bundle is a folder too and its inner
            // module would otherwise be found as a single-file plug-in.
            if (child.isDirectory() && isVst3)
            {
                // The module has the bundle's own name: for Example.vst3 this is
                // Example.vst3/Contents/x86_64-win/Example.vst3 in a 64-bit host.
                const auto binary =
                    child.getChildFile ("Contents").getChildFile (architecture).getChildFile (child.getFileName());

                if (binary.existsAsFile())
                    found.add (binary);
                else
                    say ("skipped: " + child.getFullPathName() + " (no Contents\\" + architecture + "\\" +
                         child.getFileName() + ")");
            }
            else if (child.isDirectory())
                findPlugIns (child, found);
            else if (isVst3)
            {
                const auto made = moduleMachine (child);

                // A file that is no recognisable module is kept on purpose: loading it then fails
                // and is reported, where skipping it would hide a damaged plug-in.
                if (made == machine || made == 0)
                    found.add (child);
                else
                    say ("skipped: " + child.getFullPathName() + " (a module for another architecture)");
            }
        }
    }
} // namespace

int main()
{
    // The folder's name as given, in any script: the narrow argv has only the code page's letters.
    auto count = 0;
    const auto arguments = CommandLineToArgvW (GetCommandLineW(), &count);

    // The count includes the program's own name, so 2 means exactly one folder.
    if (arguments == nullptr || count != 2)
    {
        say ("usage: Vst3Host <VST 3 folder>   (finds, loads and checks the " + architecture + " plug-ins in it)");
        return exitUsage;
    }

    // The text is copied before the argument list, which Windows allocated as one block, is freed.
    const auto argument = juce::String (arguments[1]);
    LocalFree (arguments);
    // A relative name is taken from the working directory, while an absolute one replaces it.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    juce::Array<juce::File> plugIns;

    // A missing folder is reported and leaves the list empty, so it ends with the same exit code
    // as a folder without plug-ins.
    if (folder.isDirectory())
        findPlugIns (folder, plugIns);
    else
        say ("no folder " + folder.getFullPathName());

    if (plugIns.isEmpty())
    {
        say ("no VST 3 plug-in found in " + argument);
        return exitNoPlugIn;
    }

    auto passed = true;

    // Every module is tested, even after a failure, and a single failure is enough to make the
    // exit code exitFailed.
    for (const auto& plugIn : plugIns)
        passed = testModule (plugIn) && passed;

    say (passed ? "all checks passed" : "some checks failed");
    return passed ? exitPassed : exitFailed;
}
