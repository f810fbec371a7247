// Patterns: the ways of working the engine offers, whether each is ready, and
// its playbook.

import { memo } from "preact/compat";
import { useState } from "preact/hooks";
import type { DesktopPattern } from "../state/document";
import type { Availability } from "./Actions";
import { ActionButtons } from "./Actions";
import { clip, DOCUMENT_LIMIT, LongText, TEXT_LIMIT } from "./LongText";
import { Chips, Empty, Fields, Mono, Pill } from "./parts";
import { PSWBlock } from "./work/ItemDetail";

export function PatternsSection(props: { patterns: DesktopPattern[]; availability: Availability }) {
    if (props.patterns.length === 0) {
        return <Empty title="No patterns.">The engine offers none for this folder.</Empty>;
    }
    return (
        <div class="cards">
            {props.patterns.map((pattern) => (
                <PatternCard key={pattern.id} pattern={pattern} availability={props.availability} />
            ))}
        </div>
    );
}

const PatternCard = memo(function PatternCard(props: { pattern: DesktopPattern; availability: Availability }) {
    const pattern = props.pattern;
    const [open, setOpen] = useState(false);
    const playbook = pattern.playbook;
    const name = clip(pattern.name);
    return (
        <article class="card" data-testid={`pattern:${pattern.id}`} aria-label={name}>
            <header class="card-head">
                <h2 class="card-title">{name}</h2>
                {pattern.ready ? <Pill text="Ready" tone="ok" /> : <Pill text="Not ready" tone="warn" />}
            </header>
            <LongText class="card-summary" text={pattern.description} limit={TEXT_LIMIT} name="description" />
            {!pattern.ready && pattern.reason ? (
                <LongText class="card-reason" text={pattern.reason} limit={TEXT_LIMIT} name="reason" />
            ) : null}
            <PSWBlock psw={pattern.psw} />
            <ActionButtons actions={pattern.actions} availability={props.availability} primary="first" />
            {playbook ? (
                <div class="playbook">
                    <button
                        type="button"
                        class="disclosure"
                        aria-expanded={open}
                        onClick={() => setOpen(!open)}
                        data-testid={`playbook:${pattern.id}`}
                    >
                        Playbook
                    </button>
                    <span class="playbook-meta">
                        <Mono title={playbook.path}>{playbook.path}</Mono>
                        {playbook.shipped ? <Pill text="Shipped" tone="neutral" /> : null}
                    </span>
                    {open ? (
                        <div class="playbook-body">
                            <Fields
                                rows={[
                                    ["Carried by", playbook.carriedBy.length ? <Chips words={playbook.carriedBy} /> : null],
                                    ["Needs", playbook.needs?.length ? <Chips words={playbook.needs} /> : null],
                                ]}
                            />
                            <LongText
                                as="pre"
                                class="playbook-text"
                                text={playbook.text}
                                limit={DOCUMENT_LIMIT}
                                name="playbook"
                                testid={`playbook-text:${pattern.id}`}
                            />
                        </div>
                    ) : null}
                </div>
            ) : null}
        </article>
    );
});
