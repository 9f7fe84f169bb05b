import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import {
  Banner,
  Button,
  Checkbox,
  CheckboxBox,
  EmptyState,
  IconButton,
  ProgressBar,
  SearchField,
  SectionTitle,
  SegmentedControl,
  Surface,
  SwitchRow,
  Toolbar,
  ToolbarDivider,
} from ".";

afterEach(cleanup);

const classesOf = (element: Element) => [...element.classList];

describe("Button", () => {
  it("is a secondary, medium button of type button by default", () => {
    render(<Button>Go</Button>);
    const button = screen.getByRole("button", { name: "Go" });
    expect(classesOf(button)).toEqual(["ui-button", "ui-button--secondary", "ui-button--md"]);
    expect(button.getAttribute("type")).toBe("button");
    expect(button.hasAttribute("data-active")).toBe(false);
  });

  it("marks the active, block and icon forms and keeps the caller's class and props", () => {
    render(
      <Button active block iconOnly variant="primary" size="xl" type="submit" className="extra" title="t">
        Go
      </Button>,
    );
    const button = screen.getByRole("button");
    expect(classesOf(button)).toEqual([
      "ui-button",
      "ui-button--primary",
      "ui-button--xl",
      "ui-button--icon",
      "ui-button--block",
      "is-active",
      "extra",
    ]);
    expect(button.getAttribute("data-active")).toBe("true");
    expect(button.getAttribute("type")).toBe("submit");
    expect(button.title).toBe("t");
  });

  it("hands its element to a ref", () => {
    let element: HTMLButtonElement | null = null;
    render(<Button ref={(node) => void (element = node)}>Go</Button>);
    expect(element).toBeInstanceOf(HTMLButtonElement);
  });
});

describe("IconButton", () => {
  it("is named and titled by its label, ghost, small and square", () => {
    render(
      <IconButton label="Close">
        <svg />
      </IconButton>,
    );
    const button = screen.getByRole("button", { name: "Close" });
    expect(button.title).toBe("Close");
    expect(classesOf(button)).toEqual(["ui-button", "ui-button--ghost", "ui-button--sm", "ui-button--icon"]);
  });

  it("keeps a title of its own", () => {
    render(
      <IconButton label="Zoom" title="Enlarge the pin">
        <svg />
      </IconButton>,
    );
    expect(screen.getByRole("button", { name: "Zoom" }).title).toBe("Enlarge the pin");
  });
});

describe("SwitchRow", () => {
  it("reports the opposite of its state and nothing while disabled", () => {
    const onChange = vi.fn();
    const { rerender } = render(<SwitchRow label="Drag rings" checked onChange={onChange} />);
    const toggle = screen.getByRole("switch", { name: "Drag rings" });
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledWith(false);
    rerender(<SwitchRow label="Drag rings" checked onChange={onChange} disabled divider />);
    fireEvent.click(screen.getByRole("switch"));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("switch").closest(".ui-switch-row")?.classList.contains("ui-switch-row--divider")).toBe(true);
  });
});

describe("SegmentedControl", () => {
  const options = [
    { value: "en", label: "English" },
    { value: "zh", label: "简体中文" },
  ];

  it("checks exactly the option of the value and reports clicks", () => {
    const onChange = vi.fn();
    render(<SegmentedControl ariaLabel="Language" value="zh" options={options} onChange={onChange} />);
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "true"]);
    expect(screen.getByRole("radiogroup", { name: "Language" })).toBeTruthy();
    fireEvent.click(radios[0]);
    expect(onChange).toHaveBeenCalledWith("en");
  });

  it("checks none for a value that matches no option", () => {
    render(<SegmentedControl ariaLabel="Language" value="fr" options={options} onChange={() => {}} />);
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "false"]);
  });
});

describe("ProgressBar", () => {
  const fill = (bar: HTMLElement) => bar.querySelector<HTMLElement>(".ui-progress__fill")!;

  it.each([
    [150, "100%", "150"],
    [-5, "0%", "-5"],
    [42.4, "42.4%", "42"],
    [Number.NaN, "0%", "0"],
  ])("value %s fills %s and reports %s", (value, width, now) => {
    render(<ProgressBar value={value} />);
    const bar = screen.getByRole("progressbar");
    expect(fill(bar).style.width).toBe(width);
    expect(bar.getAttribute("aria-valuenow")).toBe(now);
    expect(bar.getAttribute("aria-valuemin")).toBe("0");
    expect(bar.getAttribute("aria-valuemax")).toBe("100");
    expect(classesOf(bar)).toEqual(["ui-progress", "ui-progress--sm", "ui-progress--accent"]);
  });

  it("omits the value and the width when indeterminate, and shows a label only when given", () => {
    render(<ProgressBar value={30} indeterminate />);
    const bar = screen.getByRole("progressbar");
    expect(bar.hasAttribute("aria-valuenow")).toBe(false);
    expect(fill(bar).style.width).toBe("");
    expect(bar.classList.contains("ui-progress--indeterminate")).toBe(true);
    expect(bar.querySelector(".ui-progress__label")).toBeNull();
    cleanup();
    render(<ProgressBar value={30} size="lg" label="3/7" />);
    expect(screen.getByRole("progressbar").querySelector(".ui-progress__label")?.textContent).toBe("3/7");
  });
});

describe("SearchField", () => {
  function Controlled() {
    const [value, setValue] = useState("");
    return <SearchField value={value} onChange={setValue} placeholder="Search" clearLabel="Clear" />;
  }

  it("shows its clear button only while there is text, and the button empties it", () => {
    render(<Controlled />);
    const input = screen.getByPlaceholderText<HTMLInputElement>("Search");
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    fireEvent.change(input, { target: { value: "shot" } });
    const clear = screen.getByRole("button", { name: "Clear" });
    expect(classesOf(clear)).toEqual(["ui-button", "ui-button--ghost", "ui-button--xs", "ui-button--icon"]);
    act(() => clear.click());
    expect(input.value).toBe("");
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
  });
});

describe("layout components", () => {
  it("EmptyState with only a title has neither glyph nor copy", () => {
    const { container } = render(<EmptyState title="Nothing yet" />);
    const root = container.firstElementChild!;
    expect(root.className).toBe("ui-empty");
    expect(root.querySelector(".ui-empty__title")?.textContent).toBe("Nothing yet");
    expect(root.querySelector(".ui-empty__glyph")).toBeNull();
    expect(root.querySelector(".ui-empty__copy")).toBeNull();
  });

  it("Surface takes the glass variant and large radius, or the element and variant asked for", () => {
    const { container } = render(
      <>
        <Surface />
        <Surface as="section" variant="inset" />
      </>,
    );
    const [plain, inset] = [...container.children];
    expect(classesOf(plain)).toEqual(["ui-surface", "ui-surface--glass", "ui-surface--radius-lg"]);
    expect(inset.tagName).toBe("SECTION");
    expect(classesOf(inset)).toEqual(["ui-surface", "ui-surface--inset", "ui-surface--radius-lg"]);
  });

  it("SectionTitle and Banner render their action areas only when given", () => {
    const { container } = render(
      <>
        <SectionTitle>Title</SectionTitle>
        <Banner compact inline tone="danger">
          Failed
        </Banner>
        <Banner action={<button>Fix</button>}>Hint</Banner>
      </>,
    );
    expect(container.querySelector(".ui-section-title__actions")).toBeNull();
    const [bare, withAction] = container.querySelectorAll(".ui-banner");
    expect(classesOf(bare)).toEqual(["ui-banner", "ui-banner--danger", "ui-banner--compact", "ui-banner--inline"]);
    expect(bare.querySelector(".ui-banner__action")).toBeNull();
    expect(withAction.querySelector(".ui-banner__action")?.textContent).toBe("Fix");
  });

  it("Toolbar shows the dark tone as a class, and its divider is hidden from assistive technology", () => {
    const { container } = render(
      <Toolbar tone="dark" variant="bar">
        <ToolbarDivider />
      </Toolbar>,
    );
    const bar = container.firstElementChild!;
    expect(classesOf(bar)).toEqual(["ui-toolbar", "ui-toolbar--bar", "ui-toolbar--dark"]);
    expect(bar.firstElementChild?.getAttribute("aria-hidden")).toBe("true");
  });
});

describe("Checkbox", () => {
  it("reports the opposite of its state and draws the check only when checked", () => {
    const onChange = vi.fn();
    render(
      <Checkbox checked onChange={onChange}>
        Select all
      </Checkbox>,
    );
    const box = screen.getByRole("checkbox", { name: "Select all" });
    fireEvent.click(box);
    expect(onChange).toHaveBeenCalledWith(false);
    const drawn = box.parentElement!.querySelector(".ui-checkbox__box")!;
    expect(drawn.getAttribute("data-checked")).toBe("true");
    expect(drawn.querySelector("svg")).not.toBeNull();
  });

  it("leaves the drawn box unmarked when unchecked", () => {
    const { container } = render(<CheckboxBox checked={false} />);
    const box = container.firstElementChild!;
    expect(box.hasAttribute("data-checked")).toBe(false);
    expect(box.getAttribute("aria-hidden")).toBe("true");
    expect(box.querySelector("svg")).toBeNull();
  });
});
